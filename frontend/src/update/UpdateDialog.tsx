// The update dialog: the offered version with its notes, the download and install progress, "up to date" and the
// failure, over the whole window.
import { Download, X } from "lucide-react";

import { Dialog } from "../shared/Dialog";
import { formatBytes } from "../shared/format";
import type { UpdateState } from "./updateFlow";

interface Props {
  state: UpdateState;
  onClose: () => void;
  onInstall: () => void;
  onRetry: () => void;
}

export function UpdateDialog({ state, onClose, onInstall, onRetry }: Props) {
  if (state.status === "idle" || state.status === "checking") return null;
  const working = state.status === "downloading" || state.status === "installing";
  return (
    <Dialog
      label="Cập nhật ứng dụng"
      className="update-dialog"
      backdropClassName="update-backdrop"
      onClose={onClose}
      closable={!working}
      closeOnBackdrop={false}
    >
        {!working && (
          <button type="button" className="modal-close" aria-label="Đóng" onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        )}
        {state.status === "available" && (
          <>
            <h2>
              <Download size={20} aria-hidden="true" /> Đã có phiên bản {state.version}
            </h2>
            <p className="modal-subtitle">
              Phiên bản hiện tại: {state.currentVersion}. Dữ liệu hóa đơn của bạn được giữ nguyên khi cập nhật.
            </p>
            {state.notes && <pre className="update-notes">{state.notes}</pre>}
            <div className="modal-actions">
              <button type="button" className="btn" onClick={onClose}>
                Để sau
              </button>
              <button type="button" className="btn btn-primary" onClick={onInstall}>
                Tải và cập nhật
              </button>
            </div>
          </>
        )}
        {working && (
          <>
            <h2>{state.status === "downloading" ? "Đang tải bản cập nhật..." : "Đang cài đặt bản cập nhật..."}</h2>
            <p className="modal-subtitle">
              {state.status === "downloading"
                ? "Bạn có thể tiếp tục chờ; vui lòng không tắt ứng dụng."
                : "Ứng dụng sẽ tự khởi động lại sau khi hoàn tất."}
            </p>
            <div className={`progress${state.progress === undefined ? " indeterminate" : ""}`}>
              <div className="progress-bar" style={state.progress === undefined ? undefined : { width: `${state.progress}%` }} />
            </div>
            <p className="update-progress-text">{state.progress === undefined ? "Đang chuẩn bị..." : `${state.progress}%`}</p>
            {state.status === "downloading" && (
              <p className="update-bytes">
                {state.totalBytes
                  ? `${formatBytes(state.downloadedBytes)} / ${formatBytes(state.totalBytes)}`
                  : formatBytes(state.downloadedBytes)}
              </p>
            )}
          </>
        )}
        {state.status === "upToDate" && (
          <>
            <h2>Ứng dụng đã là phiên bản mới nhất</h2>
            <p className="modal-subtitle">Hiện không có bản cập nhật mới.</p>
            <div className="modal-actions">
              <button type="button" className="btn btn-primary" onClick={onClose}>
                Đóng
              </button>
            </div>
          </>
        )}
        {state.status === "error" && (
          <>
            <h2>Không thể cập nhật</h2>
            <p className="modal-error">{state.error}</p>
            <div className="modal-actions">
              <button type="button" className="btn" onClick={onClose}>
                Đóng
              </button>
              <button type="button" className="btn btn-primary" onClick={onRetry}>
                Thử lại
              </button>
            </div>
          </>
        )}
    </Dialog>
  );
}

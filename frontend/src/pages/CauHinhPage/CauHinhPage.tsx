// The settings page: the managed companies, adding a company by its portal login with the first download,
// deleting a company with all its data, and how the data are protected.
import { CheckCircle2, FolderOpen, Plus, ShieldCheck, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { EINVOICE_PORTAL_HOST } from "../../buildSettings";
import { useAppVersion } from "../../frame/hooks";
import { callApi, callShell } from "../../ipc/call";
import type { CauHinhCongTy } from "../../ipc/commands.generated";
import { useDynamicIsland } from "../../island/DynamicIsland";
import { DateInput } from "../../shared/DateInput";
import { type DateEntry, dateProblem, useEntryOver } from "../../shared/dateEntry";
import { Dialog } from "../../shared/Dialog";
import { usePlainDraft } from "../../shared/drafts";
import { firstOfYearLocal, localDateISO } from "../../shared/format";
import { Notice, type NoticeTone } from "../../shared/Notice";
import { errorText } from "../../shared/text";
import { staysUntilClosed } from "../../shared/useBanner";
import { type CompanyForm, deleteCompany, type FlowDeps, saveCompany, testConnection } from "./settingsFlow";

type CompanyRow = Pick<CauHinhCongTy, "ten_cty" | "mst" | "thu_muc_luu" | "active" | "che_do_ke_toan">;

// The accounting regime a company keeps its books under, as the settings show it.
export const REGIME_LABELS: Record<string, string> = {
  tt200: "Thông tư 200/2014/TT-BTC",
  tt133: "Thông tư 133/2016/TT-BTC",
};
export const regimeLabel = (cheDo: string): string => REGIME_LABELS[cheDo] ?? REGIME_LABELS.tt200;

// The outcome of a delete, kept for the page that the frame mounts afresh when the deleted company was the selected
// one, so the user still reads "✅ Đã xóa …" (and it still goes after its 5 seconds).
let carriedMessage: { text: string; tone: NoticeTone; clearAt: number } | null = null;
const DELETE_MESSAGE_MS = 5000;
const TEXT_SYNC_FROM = "Đồng bộ dữ liệu từ ngày";
const TEXT_SYNC_TO = "Đến ngày";

interface Props {
  onUpdate: (mst?: string) => Promise<void> | void;
  onCompanySaved: () => void;
}

/** The add-company form as it opens, without its password and the portal's name (which no draft keeps). */
const blankSetup = () => ({
  mst: "",
  thu_muc_luu: "",
  sync_tu_ngay: firstOfYearLocal(),
  sync_den_ngay: localDateISO(),
});

export default function CauHinhPage({ onUpdate, onCompanySaved }: Props) {
  const version = useAppVersion();
  const island = useDynamicIsland();
  const [companies, setCompanies] = useState<CompanyRow[]>([]);
  // The form's tax code, folder and sync window are the draft of the add-company form: they outlive the page until a
  // company is saved. The password, and the name the portal gave with it, are never kept.
  const { draft: kept, edit: keep, drop: dropKept } = usePlainDraft("company-setup", "", blankSetup);
  const [secret, setSecret] = useState({ mat_khau: "", ten_cty: "" });
  const form: CompanyForm = { ...kept, ...secret };
  const changeForm = (changes: Partial<CompanyForm>) => {
    const { mat_khau, ten_cty, ...rest } = changes;
    if (mat_khau !== undefined || ten_cty !== undefined) {
      setSecret((s) => ({ mat_khau: mat_khau ?? s.mat_khau, ten_cty: ten_cty ?? s.ten_cty }));
    }
    if (Object.keys(rest).length > 0) keep(rest);
  };
  const [dialogOpen, setDialogOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [pendingDelete, setPendingDelete] = useState<CompanyRow | null>(null);
  // The page's one message and its tone, as the step that wrote it chose it.
  const [message, setMessageState] = useState<{ text: string; tone: NoticeTone }>({ text: "", tone: "info" });
  const shownTone = useRef<NoticeTone>("info");
  const setMessage = useCallback((text: string, tone: NoticeTone = "info") => {
    shownTone.current = tone;
    setMessageState({ text, tone });
  }, []);
  const firstLoad = useRef(true);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const mounted = useRef(true);

  // A message goes after `ms`, unless it is an error or a warning: that stays until it is closed or replaced.
  const clearLater = (ms: number) => {
    if (clearTimer.current) clearTimeout(clearTimer.current);
    clearTimer.current = null;
    if (staysUntilClosed(shownTone.current)) return;
    clearTimer.current = setTimeout(() => setMessage(""), ms);
  };
  const dismissError = staysUntilClosed(message.tone) ? () => setMessage("") : undefined;
  useEffect(() => {
    mounted.current = true;
    // The frame may start the page afresh more than once after a delete: every start within the message's time
    // shows it; it is forgotten once its time is over.
    const carried = carriedMessage;
    if (carried && carried.clearAt > Date.now()) {
      setMessage(carried.text, carried.tone);
      clearLater(carried.clearAt - Date.now());
    } else carriedMessage = null;
    return () => {
      mounted.current = false;
      if (clearTimer.current) clearTimeout(clearTimer.current);
    };
  }, []);

  const reloadList = useCallback(async () => {
    const outcome = await callApi("lay_danh_sach_cong_ty", { includeInactive: true });
    const first = firstLoad.current;
    firstLoad.current = false;
    // A failure leaves the list as it was.
    if (outcome.kind !== "ok") return;
    const rows = outcome.data ?? [];
    setCompanies(rows);
    if (first && rows.length === 0) setDialogOpen(true);
  }, []);
  useEffect(() => {
    void reloadList();
  }, [reloadList]);

  const deps: FlowDeps = {
    setMessage,
    setForm: changeForm,
    resetForm: () => {
      dropKept();
      setSecret({ mat_khau: "", ten_cty: "" });
    },
    closeDialog: () => setDialogOpen(false),
    reloadList,
    onUpdate,
    onCompanySaved,
  };

  const edit = (changes: Partial<CompanyForm>) => {
    // A new tax code or password makes the fetched name stale.
    const stale = "mst" in changes || "mat_khau" in changes;
    changeForm({ ...changes, ...(stale ? { ten_cty: "" } : {}) });
  };

  const busy = saving || testing;

  // What the two sync date fields hold; the form keeps their days.
  const [syncFrom, reportSyncFrom] = useEntryOver(form.sync_tu_ngay);
  const [syncTo, reportSyncTo] = useEntryOver(form.sync_den_ngay);
  const editSyncDate = (which: "from" | "to", entry: DateEntry) => {
    (which === "from" ? reportSyncFrom : reportSyncTo)(entry);
    edit(which === "from" ? { sync_tu_ngay: entry.iso } : { sync_den_ngay: entry.iso });
  };

  const runTest = async () => {
    setTesting(true);
    try {
      await testConnection(form, deps);
    } finally {
      setTesting(false);
    }
  };

  const runSave = async () => {
    const refused = dateProblem([
      { label: TEXT_SYNC_FROM, entry: syncFrom, required: true },
      { label: TEXT_SYNC_TO, entry: syncTo, required: true },
    ]);
    if (refused) return setMessage(refused, "warning");
    setSaving(true);
    let started = false;
    try {
      // The frame may replace this page while the first download runs; the island keeps the outcome visible.
      await saveCompany(form, deps, {
        started: () => {
          started = true;
          island.show({
            id: "company-setup",
            title: "Thêm công ty",
            message: "Đang đăng nhập GDT / kiểm tra profile...",
            variant: "loading",
            priority: "normal",
            progress: { kind: "indeterminate" },
            duration: null,
            dismissible: false,
          });
        },
        finished: (ok, text) => (ok ? island.succeed("company-setup", text) : island.fail("company-setup", text)),
      });
    } finally {
      setSaving(false);
      // A refused form keeps its hint; the outcome of a save that ran goes after 10 s.
      if (started) clearLater(10000);
    }
  };

  const pickFolder = async () => {
    try {
      const picked = await callShell<unknown>("plugin:dialog|open", {
        options: Object.freeze({ directory: true, multiple: false, title: "Chọn thư mục lưu file hóa đơn" }),
      });
      if (typeof picked === "string" && picked) edit({ thu_muc_luu: picked });
    } catch (e) {
      setMessage(`❌ ${errorText(e) || "Không mở được hộp chọn thư mục"}`, "error");
      clearLater(2500);
    }
  };

  const confirmDelete = async () => {
    if (!pendingDelete) return;
    setDeleting(true);
    const say = (text: string, tone: NoticeTone) => {
      // An earlier message's timer must not take this one away while the delete still runs.
      if (clearTimer.current) clearTimeout(clearTimer.current);
      clearTimer.current = null;
      setMessage(text, tone);
      carriedMessage = { text, tone, clearAt: Date.now() + DELETE_MESSAGE_MS };
    };
    try {
      await deleteCompany(pendingDelete, { ...deps, setMessage: say, closeDialog: () => setPendingDelete(null) });
    } finally {
      // The message stays carried until its time is over: the frame may still start the page afresh after this.
      if (mounted.current) {
        setDeleting(false);
        clearLater(DELETE_MESSAGE_MS);
      }
    }
  };

  const closeAdd = () => {
    if (!busy) setDialogOpen(false);
  };

  return (
    <section className="page settings-page">
      <div className="card about-card">
        <h1>Sokara</h1>
        <p>Phần mềm hóa đơn điện tử &amp; sổ phụ ngân hàng · Phiên bản {version}</p>
      </div>

      {!dialogOpen && message.text && (
        <Notice tone={message.tone} onDismiss={dismissError}>
          {message.text}
        </Notice>
      )}

      <div className="card">
        <div className="card-header">
          <h2>Danh sách công ty quản lý</h2>
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => {
              setMessage("");
              setDialogOpen(true);
            }}
          >
            <Plus size={14} aria-hidden="true" /> Thêm công ty
          </button>
        </div>
        {companies.length === 0 ? (
          <div className="empty-state">
            <strong>Chưa có công ty nào</strong>
            <p>Nhấn "Thêm công ty" để cấu hình tài khoản GDT</p>
          </div>
        ) : (
          <table className="table">
            <thead>
              <tr>
                <th>Tên công ty</th>
                <th>Mã số thuế</th>
                <th>Chế độ kế toán</th>
                <th>Thư mục lưu file</th>
                <th>Trạng thái</th>
                <th>Thao tác</th>
              </tr>
            </thead>
            <tbody>
              {companies.map((c) => (
                <tr key={c.mst} className={c.active ? undefined : "dimmed"}>
                  <td>
                    <strong>{c.ten_cty}</strong>
                  </td>
                  <td>{c.mst}</td>
                  <td>{regimeLabel(c.che_do_ke_toan)}</td>
                  <td>{c.thu_muc_luu || "Thư mục ứng dụng mặc định"}</td>
                  <td>
                    <span className={`status-badge ${c.active ? "ok" : "muted"}`}>{c.active ? "Hoạt động" : "Chờ xóa (cũ)"}</span>
                  </td>
                  <td>
                    <button type="button" className="btn btn-danger small" onClick={() => setPendingDelete(c)}>
                      <Trash2 size={12} aria-hidden="true" /> Xóa
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>

      <div className="card security-card">
        <h2>
          <ShieldCheck size={18} aria-hidden="true" /> Thông tin bảo mật dữ liệu
        </h2>
        <ul className="check-list">
          <li>
            <CheckCircle2 size={16} aria-hidden="true" />
            <span>
              Mật khẩu cổng GDT và phiên đăng nhập cổng hóa đơn điện tử, cổng thuế điện tử được mã hóa{" "}
              <strong>AES-256-GCM</strong> ngay trên máy; dữ liệu của bản cài đặt cũ được chuyển sang dạng mã hóa khi mở
              ứng dụng.
            </span>
          </li>
          <li>
            <CheckCircle2 size={16} aria-hidden="true" />
            <span>
              Khóa giải mã của máy này được lưu tại <code>~/.local/share/com.sokara.app/app.key</code> (đồng bộ thêm vào
              kho khóa bí mật Secret Service của phiên đăng nhập khi có thể). Khóa này không dùng để đồng bộ lên máy chủ
              cho nhiều thiết bị — dữ liệu nghiệp vụ trên SQLite giữ dạng có thể đồng bộ sau này qua tài khoản.
            </span>
          </li>
          <li>
            <CheckCircle2 size={16} aria-hidden="true" />
            <span>
              Hóa đơn và hồ sơ thuế lưu <strong>cục bộ trên máy</strong>. Secret đăng nhập không đồng bộ lên cloud; đồng bộ
              nghiệp vụ (nếu bật sau này) sẽ đi HTTPS với khóa theo tài khoản riêng.
            </span>
          </li>
          <li>
            <CheckCircle2 size={16} aria-hidden="true" />
            <span>Tiến trình tự động hóa Playwright chạy trực tiếp dưới quyền của người dùng nội bộ, độc lập và bảo mật.</span>
          </li>
        </ul>
      </div>

      {dialogOpen && (
        <Dialog label="Thêm công ty mới" onClose={closeAdd} closable={!busy}>
            <button type="button" className="modal-close" aria-label="Đóng" disabled={busy} onClick={closeAdd}>
              <X size={18} aria-hidden="true" />
            </button>
            <h2>Thêm công ty mới</h2>
            <p className="modal-subtitle">Liên kết tài khoản GDT và đồng bộ dữ liệu ban đầu.</p>
            {message.text && (
              <Notice tone={message.tone} onDismiss={dismissError}>
                {message.text}
              </Notice>
            )}
            <div className="notice notice-info">
              Mật khẩu sẽ được mã hóa cục bộ bằng <strong>AES-256-GCM</strong> trước khi ghi xuống cơ sở dữ liệu SQLite.
            </div>
            <div className="form-grid">
              <label>
                <span>Mã số thuế (tên đăng nhập GDT) *</span>
                <input
                  type="text"
                  value={form.mst}
                  data-autofocus
                  placeholder="Mã số thuế doanh nghiệp"
                  onChange={(e) => edit({ mst: e.target.value })}
                />
              </label>
              <label>
                <span>Mật khẩu cổng GDT *</span>
                <input
                  type="password"
                  value={form.mat_khau}
                  placeholder={`Mật khẩu tài khoản ${EINVOICE_PORTAL_HOST}`}
                  autoComplete="off"
                  onChange={(e) => edit({ mat_khau: e.target.value })}
                />
              </label>
              <label className="full">
                <span>Tên công ty (tự lấy từ GDT)</span>
                <input
                  type="text"
                  readOnly
                  value={form.ten_cty}
                  placeholder="Chưa có — bấm “Kiểm tra kết nối” hoặc “Lưu cấu hình” để lấy tên công ty từ cổng GDT"
                />
              </label>
              <label className="full">
                <span>Thư mục lưu file hóa đơn</span>
                <span className="input-row">
                  <input
                    type="text"
                    value={form.thu_muc_luu}
                    placeholder="Để trống để dùng thư mục ứng dụng mặc định"
                    onChange={(e) => edit({ thu_muc_luu: e.target.value })}
                  />
                  <button type="button" className="btn" title="Chọn thư mục lưu PDF/XML" disabled={busy} onClick={() => void pickFolder()}>
                    <FolderOpen size={14} aria-hidden="true" /> Chọn
                  </button>
                  {form.thu_muc_luu && (
                    <button
                      type="button"
                      className="btn"
                      title="Quay về thư mục mặc định"
                      aria-label="Quay về thư mục mặc định"
                      disabled={busy}
                      onClick={() => edit({ thu_muc_luu: "" })}
                    >
                      <X size={14} aria-hidden="true" />
                    </button>
                  )}
                </span>
                <small>Mỗi công ty có thể dùng một thư mục riêng; để trống nếu muốn ứng dụng tự quản lý.</small>
              </label>
              <label>
                <span>{TEXT_SYNC_FROM} *</span>
                <DateInput value={syncFrom} onChange={(v) => editSyncDate("from", v)} />
              </label>
              <label>
                <span>{TEXT_SYNC_TO} *</span>
                <DateInput value={syncTo} onChange={(v) => editSyncDate("to", v)} />
              </label>
            </div>
            <div className="modal-actions">
              <button type="button" className="btn" disabled={busy} onClick={() => void runTest()}>
                {testing ? "Đang kiểm tra..." : "Kiểm tra kết nối"}
              </button>
              <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void runSave()}>
                {saving ? "Đang lưu & đồng bộ..." : "Lưu cấu hình"}
              </button>
              <button type="button" className="btn" disabled={busy} onClick={closeAdd}>
                Hủy
              </button>
            </div>
        </Dialog>
      )}

      {pendingDelete && (
        <Dialog label="Xóa công ty này?" className="modal-danger" onClose={() => setPendingDelete(null)} closable={!deleting}>
            <h2>Xóa công ty này?</h2>
            <p>
              Bạn sắp xóa <strong>{pendingDelete.ten_cty}</strong>
            </p>
            <p>MST: {pendingDelete.mst}</p>
            <ul>
              <li>Cấu hình tài khoản GDT</li>
              <li>Toàn bộ hóa đơn đã tải (bán ra / mua vào) và chi tiết</li>
              <li>Dữ liệu kế toán gắn MST (chứng từ, bút toán, danh mục…)</li>
              <li>Lịch sử đồng bộ / trạng thái sync</li>
              <li>File phiên đăng nhập GDT (nếu còn)</li>
            </ul>
            <p>
              Thao tác <strong>không thể hoàn tác</strong>. Bạn có chắc chắn muốn xóa?
            </p>
            <div className="modal-actions">
              <button type="button" className="btn" disabled={deleting} data-autofocus onClick={() => setPendingDelete(null)}>
                Hủy
              </button>
              <button type="button" className="btn btn-danger" disabled={deleting} onClick={() => void confirmDelete()}>
                {deleting ? "Đang xóa…" : "Xóa vĩnh viễn"}
              </button>
            </div>
        </Dialog>
      )}
    </section>
  );
}

// The network gate shown instead of the layout while the connectivity check has not answered "online".
import { Loader2, WifiOff } from "lucide-react";

import type { NetworkStatus } from "./hooks";

export function NetworkGate({ status, onRetry }: { status: NetworkStatus; onRetry: () => void }) {
  const checking = status === "checking";
  return (
    <div className="network-gate" data-testid="app-frame" data-state={status}>
      <div className="card gate-card">
        <img src="/logo.png" alt="Sokara" width={64} height={64} />
        {checking ? <Loader2 size={32} className="spin" aria-hidden="true" /> : <WifiOff size={32} aria-hidden="true" />}
        <h1>{checking ? "Đang kiểm tra kết nối" : "Chưa có kết nối Internet"}</h1>
        <p>Ứng dụng cần Internet để kiểm tra cập nhật, thông báo, AI và kết nối cổng hóa đơn điện tử GDT.</p>
        <button type="button" className="btn btn-primary" disabled={checking} onClick={onRetry}>
          {checking ? "Đang kiểm tra..." : "Thử lại"}
        </button>
      </div>
    </div>
  );
}

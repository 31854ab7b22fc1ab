// The batch station: posts the unposted invoices, or makes the stock receipts, of several companies at once and
// reports the run to the accounting team's Zalo. Every company is selected when the station opens.
import { CheckCircle2, Loader2, Send, X } from "lucide-react";
import { useEffect, useState } from "react";

import { callApi } from "../../ipc/call";
import type { CauHinhCongTy, KetQuaBatch } from "../../ipc/commands.generated";
import { Dialog } from "../../shared/Dialog";
import { useBanner } from "../../shared/useBanner";
import { formatDateTimeVN, formatMoney } from "../../shared/format";
import { batchSuccess, readBatchResult } from "./replies";
import { B } from "./texts";

type Run = "posting" | "stock";

const RUNS = {
  posting: { running: B.postingRunning, error: B.postingError },
  stock: { running: B.stockRunning, error: B.stockError },
} as const;

export function BatchStation({ onClose }: { onClose: () => void }) {
  const [companies, setCompanies] = useState<CauHinhCongTy[]>([]);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [running, setRunning] = useState<Run | null>(null);
  const [result, setResult] = useState<KetQuaBatch | null>(null);
  const [sending, setSending] = useState(false);
  const banner = useBanner(5000);

  useEffect(() => {
    let live = true;
    void callApi("lay_danh_sach_cong_ty", {}).then((o) => {
      if (!live || o.kind !== "ok" || !o.data) return;
      setCompanies(o.data);
      setSelected(new Set(o.data.map((c) => c.mst)));
    });
    return () => {
      live = false;
    };
  }, []);

  const allSelected = companies.length > 0 && companies.every((c) => selected.has(c.mst));
  const toggle = (mst: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(mst)) next.delete(mst);
      else next.add(mst);
      return next;
    });

  const run = async (kind: Run) => {
    const { error } = RUNS[kind];
    setRunning(kind);
    banner.show("");
    const mstList = companies.filter((c) => selected.has(c.mst)).map((c) => c.mst);
    // The posting run answers its record typed; the stock run's reply is read into the same record.
    const outcome =
      kind === "posting"
        ? await callApi("service_hub_chay_batch_hach_toan", { mstList })
        : await callApi("service_hub_chay_batch_dong_bo_kho", { mstList }).then((o) =>
            o.kind === "ok" ? { ...o, data: o.data ? readBatchResult(o.data) : null } : o,
          );
    setRunning(null);
    if (outcome.kind === "ok") {
      if (outcome.data) setResult(outcome.data);
    } else if (outcome.kind === "failed") window.alert(outcome.error || error);
    else window.alert(outcome.unavailable ? B.notInBuild : B.runRejected);
  };

  const sendZalo = async () => {
    if (!result) return;
    setSending(true);
    const outcome = await callApi("service_hub_gui_bao_cao_tien_do_zalo", {
      request: {
        webhook_url: null,
        secret_token: null,
        tong_mst: result.tong_mst_xu_ly,
        tong_chung_tu: result.tong_chung_tu_sinh,
        tong_phieu_kho: result.tong_phieu_kho_sinh,
        tong_tien: result.tong_tien_toan_bo,
        ghi_chu: null,
      },
    });
    setSending(false);
    if (outcome.kind === "ok") {
      banner.show(B.zaloSent);
    } else if (outcome.kind === "failed") window.alert(outcome.error || outcome.message || B.zaloError);
    else window.alert(outcome.unavailable ? B.notInBuild : B.zaloRejected(outcome.error));
  };

  const success = result ? batchSuccess(result) : null;
  const disabled = running !== null || selected.size === 0;

  return (
    <Dialog label={B.title} onClose={onClose} closable={running === null} className="wide batch-station">
      <button type="button" className="modal-close" title={B.close} aria-label={B.close} onClick={onClose}>
        <X size={18} />
      </button>
      <h2>
        {B.title} <span className="tag tag-purple">{B.tag}</span>
      </h2>
      <p className="modal-subtitle">{B.text}</p>

      <div className="batch-select">
        <label>
          <input
            type="checkbox"
            checked={allSelected}
            onChange={() => setSelected(allSelected ? new Set() : new Set(companies.map((c) => c.mst)))}
          />{" "}
          {B.selectAll(companies.length)}
        </label>
        <span className="muted">{B.selected(selected.size)}</span>
      </div>
      <h3>{B.gridTitle}</h3>
      <p className="muted">{B.gridNote}</p>
      <div className="batch-grid">
        {companies.map((c) => (
          <label key={c.mst} className={`batch-tile${selected.has(c.mst) ? " selected" : ""}`}>
            <input type="checkbox" checked={selected.has(c.mst)} onChange={() => toggle(c.mst)} />
            <span>
              <strong>{c.ten_cty}</strong>
              <span className="muted small">{B.tileMst(c.mst)}</span>
            </span>
          </label>
        ))}
      </div>

      <div className="toolbar">
        <button type="button" className="btn btn-primary" disabled={disabled} onClick={() => void run("posting")}>
          {B.runPosting}
        </button>
        <button type="button" className="btn" disabled={disabled} onClick={() => void run("stock")}>
          {B.runStock}
        </button>
        {result && (
          <button type="button" className="btn" disabled={sending} onClick={() => void sendZalo()}>
            {sending ? <Loader2 size={16} className="spin" /> : <Send size={16} />} {B.sendZalo}
          </button>
        )}
      </div>
      {running && (
        <p className="muted">
          <Loader2 size={16} className="spin" /> {RUNS[running].running}
        </p>
      )}
      {banner.text && (
        <div className="notice notice-success" role="status">
          {banner.text}
        </div>
      )}

      {result && success && (
        <>
          <div className="summary-cards">
            <div className="card">
              <div className="muted">{B.figCompanies}</div>
              <strong>{B.figCompaniesValue(result.tong_mst_xu_ly)}</strong>
              <div className="small">
                {success.all ? B.allSucceeded : B.someSucceeded(success.ok, result.tong_mst_xu_ly)}
              </div>
            </div>
            <div className="card">
              <div className="muted">{B.figVouchers}</div>
              <strong>{result.tong_chung_tu_sinh}</strong>
              <div className="small">{B.figVouchersNote}</div>
            </div>
            <div className="card">
              <div className="muted">{B.figReceipts}</div>
              <strong>{result.tong_phieu_kho_sinh}</strong>
              <div className="small">{B.figReceiptsNote}</div>
            </div>
            <div className="card">
              <div className="muted">{B.figTotal}</div>
              <strong>{formatMoney(result.tong_tien_toan_bo)} đ</strong>
              <div className="small">{success.all ? B.figTotalNote : B.figTotalNotePartial}</div>
            </div>
          </div>
          <div className="card-header">
            <h3>{B.tableTitle}</h3>
            <span className="muted">{B.finishedAt(formatDateTimeVN(result.thoi_gian_hoan_tat))}</span>
          </div>
          <table className="table">
            <thead>
              <tr>
                {B.columns.map((c) => (
                  <th key={c}>{c}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {result.chi_tiet_tung_mst.map((r, i) => (
                <tr key={`${r.mst}-${i}`}>
                  <td>
                    <code>{r.mst}</code>
                  </td>
                  <td>{r.ten_cty}</td>
                  <td>{r.so_chung_tu_tao}</td>
                  <td>{r.so_phieu_kho_tao}</td>
                  <td>{formatMoney(r.tong_tien_hach_toan)} đ</td>
                  <td>
                    {r.trang_thai === "THANH_CONG" && <CheckCircle2 size={14} />} {r.thong_bao}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}

      <div className="modal-actions">
        <span className="muted small">{B.footer}</span>
        <button type="button" className="btn" onClick={onClose}>
          {B.close}
        </button>
      </div>
    </Dialog>
  );
}

// The purchase page's watchdog: scans the stored purchase invoices for ones the seller cancelled, replaced or
// adjusted, shows what each costs in lost VAT deduction, and sends the findings to the accountant's chat. A scan
// that fails says so in the dialog with "Thử lại" and keeps the last scan's findings; before a scan succeeded no
// figure and no all-clear shows.
import { ChevronLeft, ChevronRight, ChevronsLeft, ChevronsRight, RefreshCw, Send, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";

import { callApi } from "../../ipc/call";
import { Dialog } from "../../shared/Dialog";
import { formatDateTimeVN, formatDateVN, formatMoney } from "../../shared/format";
import { EMPTY_CELL, FailureNotice, type ListFailure } from "../../shared/listKit";
import { readFailure } from "../../shared/useRead";
import { useBanner } from "../../shared/useBanner";
import type { HoaDonRuiRo, KetQuaQuetHoaDon } from "../../ipc/commands.generated";
import { filterRisks, type RiskFilter, rowAlert, wholeScanAlert } from "./watchdog";
import { W } from "./watchdogTexts";

const SIZES = [10, 20, 50, 100] as const;

export function WatchdogDialog({ mst, onClose }: { mst: string; onClose: () => void }) {
  const [scan, setScan] = useState<KetQuaQuetHoaDon | null>(null);
  const [scanning, setScanning] = useState(false);
  const [unavailable, setUnavailable] = useState(false);
  const [failure, setFailure] = useState<ListFailure | null>(null);
  const [filter, setFilter] = useState<RiskFilter>("all");
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const [size, setSize] = useState<number>(10);
  const [sending, setSending] = useState(false);
  const banner = useBanner(5000);

  const runScan = useCallback(async () => {
    setScanning(true);
    const o = await callApi("watchdog_quet_trang_thai_hoa_don", { mstCty: mst, tuNgay: null, denNgay: null }, W.scanFailed);
    setScanning(false);
    if (o.kind === "ok") {
      if (o.data) setScan(o.data);
      setFailure(null);
    } else if (o.kind === "rejected" && o.unavailable) setUnavailable(true);
    else setFailure(readFailure(o, o.kind === "failed" ? W.scanFailed : W.dbError, () => void runScan()));
  }, [mst]);

  useEffect(() => {
    void runScan();
  }, [runScan]);

  const rows = useMemo(() => filterRisks(scan?.danh_sach_rui_ro ?? [], filter, search), [scan, filter, search]);
  const count = Math.max(1, Math.ceil(rows.length / size));
  const shown = rows.slice((page - 1) * size, page * size);

  const send = async (request: ReturnType<typeof wholeScanAlert>, done: string) => {
    setSending(true);
    const o = await callApi("watchdog_gui_canh_bao_zalo", { request });
    setSending(false);
    if (o.kind === "ok") banner.show(done);
    else if (o.kind === "failed") window.alert(o.error || o.message || W.sendFailed);
    else window.alert(o.unavailable ? W.notInBuild : W.sendError(o.error));
  };
  const sendRow = (r: HoaDonRuiRo) => void send(rowAlert(mst, r), W.sentRow(r.so_hd));
  const sendAll = () => scan && void send(wholeScanAlert(mst, scan), W.sentAll(scan.so_hd_nguy_hiem));

  const figure = (show: (s: KetQuaQuetHoaDon) => string) => (scan ? show(scan) : EMPTY_CELL);
  const figures: [string, string, string][] = [
    [W.figWatched, figure((s) => String(s.tong_so_hoa_don_mua)), W.figWatchedHint],
    [W.figSafe, figure((s) => String(s.so_hd_an_toan)), W.figSafeHint],
    [W.figDanger, figure((s) => String(s.so_hd_nguy_hiem)), W.figDangerHint],
    [W.figChanged, figure((s) => String(s.so_hd_canh_bao)), W.figChangedHint],
    [W.figLoss, figure((s) => `${formatMoney(s.tong_thiet_hai_du_kien)} đ`), W.figLossHint],
  ];
  const pick = (f: RiskFilter) => {
    setFilter(f);
    setPage(1);
  };

  return (
    <Dialog label={W.title} onClose={onClose} closable={!scanning} className="watchdog-dialog">
      <header className="watchdog-head">
        <div>
          <h2>
            {W.title} <span className="tag tag-red">{W.tag}</span>
          </h2>
          <p className="modal-subtitle">
            {W.company(mst)} • {formatDateTimeVN(scan?.thoi_diem_quet) || W.scanningYet}
          </p>
        </div>
        <div className="watchdog-actions">
          <button type="button" className="btn" onClick={() => void runScan()} disabled={scanning}>
            <RefreshCw size={16} className={scanning ? "spin" : undefined} aria-hidden="true" /> {W.rescan}
          </button>
          <button type="button" className="modal-close" aria-label={W.close} onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
      </header>
      {unavailable && <div className="notice notice-info">{W.notInBuild}</div>}
      {failure && <FailureNotice failure={failure} />}
      {banner.text && (
        <div className="notice notice-success" role="status">
          {banner.text}
        </div>
      )}
      <div className="watchdog-figures">
        {figures.map(([label, value, hint]) => (
          <div key={label} className="watchdog-figure">
            <span>{label}</span>
            <strong>{value}</strong>
            <small>{hint}</small>
          </div>
        ))}
      </div>
      <div className="watchdog-tools">
        <button type="button" className={`btn small${filter === "all" ? " btn-primary" : ""}`} onClick={() => pick("all")}>
          {W.filterAll(scan?.danh_sach_rui_ro.length ?? 0)}
        </button>
        <button type="button" className={`btn small${filter === "cancelled" ? " btn-primary" : ""}`} onClick={() => pick("cancelled")}>
          {W.filterCancelled(scan?.so_hd_nguy_hiem ?? 0)}
        </button>
        <button type="button" className={`btn small${filter === "changed" ? " btn-primary" : ""}`} onClick={() => pick("changed")}>
          {W.filterChanged(scan?.so_hd_canh_bao ?? 0)}
        </button>
        <input
          type="search"
          placeholder={W.search}
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setPage(1);
          }}
        />
        <button type="button" className="btn btn-danger" disabled={sending || !scan || scan.danh_sach_rui_ro.length === 0} onClick={sendAll}>
          {W.sendAll}
        </button>
      </div>
      <div className="watchdog-table">
        <table className="table">
          <thead>
            <tr>
              {W.headers.map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {shown.map((r, i) => (
              <tr key={`${r.id}-${i}`}>
                <td className="stack">
                  <b>{r.so_hd}</b>
                  <small>{r.ky_hieu}</small>
                </td>
                <td>{formatDateVN(r.ngay_hd)}</td>
                <td className="stack">
                  <span>{r.ten_nguoi_ban}</span>
                  <small>{W.sellerMst(r.mst_nguoi_ban)}</small>
                </td>
                <td className="num">{formatMoney(r.tong_tien)} đ</td>
                <td className="num">{formatMoney(r.tien_thue)} đ</td>
                <td className="stack">
                  <span className={`tag ${r.muc_do_rui_ro === "NGUY_HIEM" ? "tag-red" : "tag-orange"}`}>
                    {r.muc_do_rui_ro === "NGUY_HIEM" ? (r.loai_vi_pham === "DA_BI_HUY" ? W.tagCancelled : W.tagRiskySeller) : W.tagChanged}
                  </span>
                  <small>{r.mo_ta_chi_tiet}</small>
                </td>
                <td className={r.tien_phat_du_kien > 0 ? "num danger" : "num"}>
                  {r.tien_phat_du_kien > 0 ? `${formatMoney(r.tien_phat_du_kien)} đ` : "—"}
                </td>
                <td>
                  <button type="button" className="icon-button small" title={W.sendRow} aria-label={W.sendRow} disabled={sending} onClick={() => sendRow(r)}>
                    <Send size={16} aria-hidden="true" />
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        {rows.length === 0 && scan && !failure && (
          <div className="empty-state">
            <strong>{W.allSafe}</strong>
            <p>{W.allSafeHint}</p>
          </div>
        )}
      </div>
      <footer className="watchdog-pager">
        <span>
          {rows.length > 0 ? W.showing((page - 1) * size + 1, Math.min(page * size, rows.length), rows.length) : W.noViolations}
        </span>
        <label>
          {W.rowsLabel}
          <select
            value={size}
            onChange={(e) => {
              setSize(Number(e.target.value));
              setPage(1);
            }}
          >
            {SIZES.map((n) => (
              <option key={n} value={n}>
                {W.perPage(n)}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="icon-button small" title={W.first} aria-label={W.first} disabled={page <= 1} onClick={() => setPage(1)}>
          <ChevronsLeft size={16} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button small" title={W.prev} aria-label={W.prev} disabled={page <= 1} onClick={() => setPage(page - 1)}>
          <ChevronLeft size={16} aria-hidden="true" />
        </button>
        <span>{W.pageOf(page, count)}</span>
        <button type="button" className="icon-button small" title={W.next} aria-label={W.next} disabled={page >= count} onClick={() => setPage(page + 1)}>
          <ChevronRight size={16} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button small" title={W.last} aria-label={W.last} disabled={page >= count} onClick={() => setPage(count)}>
          <ChevronsRight size={16} aria-hidden="true" />
        </button>
      </footer>
      <footer className="watchdog-foot">
        <small>{W.footer}</small>
        <button type="button" className="btn" onClick={onClose}>
          {W.close}
        </button>
      </footer>
    </Dialog>
  );
}

// The list of one page of invoices: virtual rows of 48 px inside a box of at most 520 px, so a page of any size
// draws only the rows in view, and the pager below it. A name or a status too long for its column is shortened with
// its whole text as the tooltip; the columns fit the box, so none lies under the pinned actions.
import { FileText, Printer, RefreshCw } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";

import type { HoaDon } from "../../ipc/commands.generated";
import { formatDateVN, formatMoney } from "../../shared/format";
import { ROW_HEIGHT, virtualWindow } from "./paging";
import { type Chieu, columnPrefix, PAGE_SIZES, statusTone, T, typeLabel, typeTone } from "./texts";

const HEADERS = (chieu: Chieu): readonly [string, string | null][] => {
  const p = columnPrefix(chieu);
  return [
    ["STT", `${p}_STT`],
    ["Loại HĐ", `${p}_LOAI_HD`],
    ["Ký hiệu", `${p}_KY_HIEU`],
    ["Số HĐ", `${p}_SO_HD`],
    ["Ngày", `${p}_NGAY_HD`],
    chieu === "ban_ra" ? ["Người mua", `${p}_TEN_NM`] : ["Người bán", `${p}_TEN_NB`],
    ["Trước thuế", `${p}_TIEN_TRUOC_THUE`],
    ["Thuế suất", `${p}_THUE_SUAT`],
    ["Tiền thuế", `${p}_TIEN_THUE`],
    ["Tổng tiền", `${p}_TONG_TIEN`],
    ["Trạng thái", `${p}_TRANG_THAI`],
    ["Thao tác", null],
  ];
};

interface Props {
  chieu: Chieu;
  mst: string;
  rows: HoaDon[];
  total: number;
  loading: boolean;
  page: number;
  pageCount: number;
  pageSize: number;
  preparingId: number | null;
  onPage: (page: number) => void;
  onPageSize: (size: number) => void;
  onView: (row: HoaDon) => void;
  /** The last load failed: its error, shown with a retry instead of the empty state. */
  loadError: string;
  onRetry: () => void;
  /** Whether a load of this list has succeeded: before one, no count is shown. */
  listed: boolean;
}

export function InvoiceTable(p: Props) {
  const box = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [boxHeight, setBoxHeight] = useState<number | null>(null);

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const onScroll = () => setScrollTop(el.scrollTop);
    el.addEventListener("scroll", onScroll, { passive: true });
    const resize = new ResizeObserver(() => setBoxHeight(el.clientHeight));
    resize.observe(el);
    return () => {
      el.removeEventListener("scroll", onScroll);
      resize.disconnect();
    };
  }, [p.rows.length > 0]);

  // A new page starts at its top.
  useLayoutEffect(() => {
    if (box.current) box.current.scrollTop = 0;
    setScrollTop(0);
  }, [p.chieu, p.page, p.mst, p.rows.length]);

  const { start, end } = virtualWindow(p.rows.length, scrollTop, boxHeight);

  return (
    <section className="card invoice-list" aria-busy={p.loading}>
      <header className="invoice-list-head">
        <h2>{T.listTitle(p.chieu)}</h2>
        {p.listed && <span className="invoice-count">{T.listCount(p.rows.length, p.total)}</span>}
        {p.loading && <span className="invoice-loading">{T.loading}</span>}
      </header>
      {p.loadError && !p.loading && (
        <div className="notice notice-error invoice-load-failed" role="alert">
          <span>
            <strong>{T.loadFailed}</strong>: {p.loadError}
          </span>
          <button type="button" className="btn small" onClick={p.onRetry}>
            <RefreshCw size={14} aria-hidden="true" /> {T.retry}
          </button>
        </div>
      )}
      {p.rows.length === 0 ? (
        p.loading ? (
          <div className="empty-state">
            <strong>{T.loadingData}</strong>
            <p>{T.loadingCompany(p.mst)}</p>
          </div>
        ) : p.loadError ? null : (
          <div className="empty-state">
            <FileText size={32} aria-hidden="true" />
            <strong>{T.noData}</strong>
            <p>{T.noDataHint}</p>
          </div>
        )
      ) : (
        <div className="invoice-scroll" ref={box} style={{ height: Math.min(p.rows.length * ROW_HEIGHT, 520) }}>
          {p.loading && <div className="invoice-overlay">{T.updating(p.chieu)}</div>}
          <table className="table invoice-table">
            <thead>
              <tr>
                {HEADERS(p.chieu).map(([label, code]) => (
                  <th key={label} title={code ?? undefined}>
                    {label}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {start > 0 && (
                <tr aria-hidden="true" className="invoice-spacer">
                  <td colSpan={12} style={{ height: start * ROW_HEIGHT }} />
                </tr>
              )}
              {p.rows.slice(start, end).map((hd, i) => (
                <InvoiceRowView
                  key={hd.id ?? `row-${start + i}`}
                  hd={hd}
                  chieu={p.chieu}
                  position={start + i + 1}
                  preparing={hd.id !== null && hd.id === p.preparingId}
                  onView={p.onView}
                />
              ))}
              {end < p.rows.length && (
                <tr aria-hidden="true" className="invoice-spacer">
                  <td colSpan={12} style={{ height: (p.rows.length - end) * ROW_HEIGHT }} />
                </tr>
              )}
            </tbody>
          </table>
        </div>
      )}
      {p.total > 0 && (
        <footer className="invoice-pager">
          <span>{T.pageOf(p.page, p.pageCount)}</span>
          <select aria-label="Số dòng mỗi trang" value={p.pageSize} onChange={(e) => p.onPageSize(Number(e.target.value))}>
            {PAGE_SIZES.map((n) => (
              <option key={n} value={n}>
                {T.pageSize(n)}
              </option>
            ))}
          </select>
          <button type="button" className="btn" disabled={p.page <= 1} onClick={() => p.onPage(Math.max(1, p.page - 1))}>
            {T.prev}
          </button>
          <button
            type="button"
            className="btn"
            disabled={p.page >= p.pageCount}
            onClick={() => p.onPage(Math.min(p.pageCount, p.page + 1))}
          >
            {T.next}
          </button>
        </footer>
      )}
    </section>
  );
}

/** The position on the page, not in the whole list, as the "STT" column shows it. */
function InvoiceRowView({
  hd,
  chieu,
  position,
  preparing,
  onView,
}: {
  hd: HoaDon;
  chieu: Chieu;
  position: number;
  preparing: boolean;
  onView: (row: HoaDon) => void;
}) {
  const partner = chieu === "ban_ra" ? [hd.ten_nguoi_mua || T.dash, hd.mst_nguoi_mua] : [hd.ten_nguoi_ban, hd.mst_nguoi_ban];
  return (
    <tr className="invoice-row" data-id={hd.id ?? undefined} style={{ height: ROW_HEIGHT }}>
      <td>{position}</td>
      <td>
        <span className={`tag tag-type tag-${typeTone(hd.loai_hd)}`}>{typeLabel(hd.loai_hd)}</span>
      </td>
      <td className="stack">
        <span>{hd.ky_hieu_mau}</span>
        <small>{hd.ky_hieu_hd}</small>
      </td>
      <td className="invoice-so">{hd.so_hd}</td>
      <td>{hd.ngay_tao ? formatDateVN(hd.ngay_tao) : T.dash}</td>
      <td className="stack partner">
        <span title={partner[0] ?? undefined}>{partner[0]}</span>
        <small>{partner[1]}</small>
      </td>
      <td className="num">{formatMoney(hd.tien_truoc_thue)}</td>
      <td>
        <span className="tag">{hd.thue_suat}</span>
      </td>
      <td className="num">{formatMoney(hd.tien_thue)}</td>
      <td className="num">
        <b>{formatMoney(hd.tong_tien)} ₫</b>
      </td>
      <td className="stack">
        <span className={`tag tag-status tag-${statusTone(hd.trang_thai)}`} title={hd.trang_thai ?? undefined}>
          {hd.trang_thai}
        </span>
        {hd.ket_qua_kiem_tra && (
          <span className="tag tag-cut" title={hd.ket_qua_kiem_tra}>
            {hd.ket_qua_kiem_tra}
          </span>
        )}
      </td>
      <td>
        <button
          type="button"
          className={`icon-button small${preparing ? " pulsing" : ""}`}
          title={T.viewButton}
          aria-label={T.viewButton}
          disabled={hd.id === null || preparing}
          onClick={() => onView(hd)}
        >
          <Printer size={16} aria-hidden="true" />
        </button>
        {hd.file_pdf && (
          <span className="pdf-mark" title={T.pdfMark}>
            {T.pdfMark}
          </span>
        )}
      </td>
    </tr>
  );
}

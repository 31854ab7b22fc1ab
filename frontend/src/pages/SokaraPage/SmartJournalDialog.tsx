// The smart auto-journal: the proposed accounts of every goods line of the period's unposted invoices, reviewed and
// edited, then posted (or exported in the import layout of the desktop accounting program). The accounts the user
// typed over a proposal stay through a new analysis and a switch of direction; closing the dialog while some are not
// posted asks first. A posting that fails is said in the dialog's notice, which stays until it is closed.
import { Download } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";

import { callApi } from "../../ipc/call";
import type { PreviewJournalLine } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { usePeriod } from "../../shared/dateEntry";
import { formatDateVN, formatMoney, formatQuantity } from "../../shared/format";
import { downloadText, misaImportCsv, misaImportFileName } from "./accountingCsv";
import {
  allVisibleSelected,
  editAccount,
  handEditKey,
  type HandEdits,
  toggleAllVisible,
  visibleLines,
  visibleSelectedSums,
  withHandEdits,
} from "./journalSelection";
import { failureOf, type NoticeTone, toneOf } from "../../shared/Notice";
import { FailureNotice, type ListFailure } from "../../shared/listKit";
import { Notice } from "../../shared/Notice";
import { readFailure } from "../../shared/useRead";
import { WideDialog } from "../../shared/WideDialog";
import { firstOfMonth, today } from "./pageKit";

export const TEXT_SMART_TITLE = "⚡ Tự động Hạch toán Thông minh (Smart Auto-Journaling)";
export const TEXT_PREVIEW_FAILED = "Không phân tích được hóa đơn của kỳ";
export const handEditsKept = (n: number) => `Giữ ${n} tài khoản đã sửa tay khi phân tích lại hoặc đổi loại hóa đơn.`;
export const confirmCloseWithEdits = (n: number) => `Đóng và bỏ ${n} tài khoản đã sửa tay chưa ghi sổ?`;
export const postedNotice = (chungTu: number, butToan: number, note?: string | null) =>
  `Đã ghi sổ thành công ${chungTu} chứng từ (${butToan} dòng bút toán)! Hệ thống đã tự động ghi nhớ các định khoản vừa duyệt.` +
  (note ? ` ${note}` : "");

const confidenceClass = (c: string) => (c === "high" ? "high" : c === "medium" ? "medium" : "");
const tagClass = (c: string) => (c === "high" ? "tag tag-green" : c === "medium" ? "tag tag-blue" : "tag");

interface Props {
  mst: string;
  onClose: () => void;
  onSuccess: (text: string) => void;
}

export function SmartJournalDialog({ mst, onClose, onSuccess }: Props) {
  const [chieu, setChieu] = useState<"mua_vao" | "ban_ra">("mua_vao");
  const period = usePeriod(firstOfMonth, today);
  const { tuNgay, denNgay } = period;
  // The reason a date field gave when the last load or run was asked for and not made.
  const [held, setHeld] = useState("");
  const [lines, setLines] = useState<PreviewJournalLine[]>([]);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [filter, setFilter] = useState("");
  const [loading, setLoading] = useState(false);
  // Whether a preview succeeded, and the last preview's failure: only a preview that succeeded says nothing is left.
  const [previewed, setPreviewed] = useState(false);
  const [failure, setFailure] = useState<ListFailure | null>(null);
  // What the proposal left out and why (cancelled or replaced invoices), as the back end says it.
  const [leftOut, setLeftOut] = useState<string | null>(null);
  const [posting, setPosting] = useState(false);
  // The last posting's failure, said in the dialog (the page's notice lies behind its backdrop).
  const [postFailure, setPostFailure] = useState<{ text: string; tone: NoticeTone } | null>(null);
  // The accounts the user typed, put back over every new analysis; the ref is what an analysis under way reads.
  const [edits, setEdits] = useState<HandEdits>({});
  const editsRef = useRef(edits);
  editsRef.current = edits;
  const editCount = Object.keys(edits).length;

  const preview = async () => {
    setHeld(period.problem);
    if (period.problem) return;
    setLoading(true);
    const outcome = await callApi("ke_toan_preview_auto_journal", { mst, chieu, tuNgay, denNgay, hoaDonIds: null });
    setLoading(false);
    setLeftOut(outcome.kind === "ok" ? outcome.message : null);
    if (outcome.kind === "ok") {
      const got = withHandEdits(chieu, outcome.data ?? [], editsRef.current);
      setLines(got);
      setSelected(new Set(got.map((l) => l.id)));
      setPreviewed(true);
      setFailure(null);
      return;
    }
    if (outcome.kind === "rejected") console.warn(outcome.error);
    setFailure(readFailure(outcome, TEXT_PREVIEW_FAILED, () => void preview()));
  };
  // On opening and when the direction changes; a date change waits for the button.
  useEffect(() => {
    void preview();
  }, [mst, chieu]);

  const visible = useMemo(() => visibleLines(lines, filter), [lines, filter]);
  const sums = visibleSelectedSums(selected, visible);
  const chosen = () => lines.filter((l) => selected.has(l.id));

  const toggle = (id: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const edit = (id: string, field: "tk_no" | "tk_co", value: string) => {
    const line = lines.find((l) => l.id === id);
    if (!line) return;
    const edited = editAccount(line, field, value);
    setLines((ls) => ls.map((l) => (l.id === id ? edited : l)));
    setEdits((e) => ({ ...e, [handEditKey(chieu, id)]: { tk_no: edited.tk_no, tk_co: edited.tk_co } }));
  };

  // Escape, the backdrop and the close button: what was typed over the proposals goes only when the user says so.
  const close = () => {
    if (editCount > 0 && !window.confirm(confirmCloseWithEdits(editCount))) return;
    onClose();
  };

  const post = async () => {
    setPosting(true);
    setPostFailure(null);
    const outcome = await callApi("ke_toan_confirm_auto_journal", { params: { mst, chieu, lines: chosen() } });
    setPosting(false);
    if (outcome.kind !== "ok") return setPostFailure({ text: failureOf(outcome, "Có lỗi khi ghi sổ"), tone: toneOf(outcome) });
    onSuccess(postedNotice(outcome.data?.created_chung_tu ?? 0, outcome.data?.created_but_toan ?? 0, outcome.message));
    onClose();
  };

  return (
    <WideDialog
      title={TEXT_SMART_TITLE}
      subtitle="Phân tích dòng hàng XML hóa đơn · Gợi ý định khoản chính xác theo Lịch sử & Quy tắc"
      onClose={close}
      busy={posting}
      className="smart-journal"
    >
      <div className="toolbar">
        {(
          [
            ["mua_vao", "Hóa đơn mua vào"],
            ["ban_ra", "Hóa đơn bán ra"],
          ] as const
        ).map(([v, l]) => (
          <button key={v} type="button" className={`btn${chieu === v ? " btn-primary" : ""}`} aria-pressed={chieu === v} onClick={() => setChieu(v)}>
            {l}
          </button>
        ))}
        Từ: <DateInput ariaLabel="Từ ngày" value={period.tu} onChange={period.setTu} />
        Đến: <DateInput ariaLabel="Đến ngày" value={period.den} onChange={period.setDen} />
        <button type="button" className="btn btn-primary" disabled={loading} onClick={() => void preview()}>
          {loading ? "Đang phân tích..." : "Phân tích & Xem trước"}
        </button>
        <input
          className="grow"
          placeholder="Lọc nhanh số HĐ, tên hàng, đối tác, tài khoản..."
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
      </div>
      {held && <Notice tone="warning">{held}</Notice>}
      {failure && <FailureNotice failure={failure} />}
      {leftOut && <Notice tone="info">{leftOut}</Notice>}
      {editCount > 0 && <p className="muted small">{handEditsKept(editCount)}</p>}
      {loading ? (
        <div className="empty-state">
          <strong>Đang phân tích chi tiết dòng hàng XML...</strong>
          <p>Hệ thống đang so khớp Lịch sử máy học và Bộ quy tắc từ khóa</p>
        </div>
      ) : visible.length === 0 ? (
        previewed &&
        !failure && (
          <div className="empty-state">
            <strong>Không tìm thấy hóa đơn nào cần hạch toán</strong>
            <p>Toàn bộ hóa đơn trong khoảng ngày này đã được sinh chứng từ hoặc chưa có dữ liệu.</p>
          </div>
        )
      ) : (
        <div className="table-scroll">
          <table className="table">
            <thead className="sticky">
              <tr>
                <th>
                  <input
                    type="checkbox"
                    aria-label="Chọn tất cả"
                    checked={allVisibleSelected(selected, visible)}
                    onChange={() => setSelected(toggleAllVisible(selected, visible))}
                  />
                </th>
                <th>Số HĐ</th>
                <th>Ngày</th>
                <th>Đối tác</th>
                <th>Tên mặt hàng / Diễn giải</th>
                <th className="num">Tiền hàng</th>
                <th className="num">Tiền thuế</th>
                <th>TK Nợ</th>
                <th>TK Có</th>
                <th>Nguồn gợi ý</th>
              </tr>
            </thead>
            <tbody>
              {visible.map((l) => (
                <tr key={l.id} className={selected.has(l.id) ? "selected" : undefined}>
                  <td>
                    <input type="checkbox" aria-label={`Chọn dòng ${l.so_hd}`} checked={selected.has(l.id)} onChange={() => toggle(l.id)} />
                  </td>
                  <td>
                    <strong>{l.so_hd}</strong>
                    <div className="muted">{l.ky_hieu_hd}</div>
                  </td>
                  <td>{formatDateVN(l.ngay_hd)}</td>
                  <td>
                    {l.ten_doi_tac || l.mst_doi_tac}
                    <div className="muted">{l.mst_doi_tac}</div>
                  </td>
                  <td>
                    {l.ten_hang}
                    {l.dvt && (
                      <div className="muted">
                        ĐVT: {l.dvt} · SL: {formatQuantity(l.so_luong)} · ĐG: {formatMoney(l.don_gia)}
                      </div>
                    )}
                  </td>
                  <td className="num">{formatMoney(l.tien_hang)}</td>
                  <td className="num">{formatMoney(l.tien_thue)}</td>
                  <td>
                    <input
                      className={`cell ${confidenceClass(l.confidence)}`}
                      aria-label={`TK Nợ ${l.so_hd}`}
                      value={l.tk_no}
                      onChange={(e) => edit(l.id, "tk_no", e.target.value)}
                    />
                  </td>
                  <td>
                    <input className="cell" aria-label={`TK Có ${l.so_hd}`} value={l.tk_co} onChange={(e) => edit(l.id, "tk_co", e.target.value)} />
                  </td>
                  <td>
                    <span className={tagClass(l.confidence)} title={l.match_source}>
                      {l.match_source}
                    </span>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {postFailure && (
        <Notice tone={postFailure.tone} onDismiss={() => setPostFailure(null)}>
          {postFailure.text}
        </Notice>
      )}
      <div className="toolbar dialog-foot">
        <span>
          Đã chọn: <strong>{selected.size}</strong> / {visible.length} dòng
        </span>
        <span>
          Tổng tiền hàng: <strong>{formatMoney(sums.tienHang)}</strong> đ
        </span>
        <span>
          Tổng tiền thuế: <strong>{formatMoney(sums.tienThue)}</strong> đ
        </span>
        <span className="grow" />
        <button
          type="button"
          className="btn"
          title="Xuất file CSV đúng mẫu nhập khẩu MISA SME"
          disabled={selected.size === 0}
          onClick={() => downloadText(misaImportFileName(chieu, tuNgay, denNgay), misaImportCsv(chieu, chosen()))}
        >
          <Download size={16} /> Xuất Excel MISA
        </button>
        <button type="button" className="btn btn-primary" disabled={posting || selected.size === 0} onClick={() => void post()}>
          {posting ? "Đang ghi sổ..." : `Ghi sổ kế toán (${selected.size})`}
        </button>
      </div>
    </WideDialog>
  );
}

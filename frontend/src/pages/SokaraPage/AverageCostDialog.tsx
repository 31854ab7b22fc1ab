// The period-end weighted average issue cost: per item the average unit cost and the cost of the issued quantity,
// and, when asked, the cost-of-goods vouchers (debit 632, credit 156). A run refused or failed says why inside the
// dialog, above its table, until the next run.
import { useState } from "react";

import { callApi } from "../../ipc/call";
import type { DongGiaVon } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { usePeriod } from "../../shared/dateEntry";
import { formatMoney, formatQuantity } from "../../shared/format";
import { failureOf, Notice, type NoticeTone, toneOf } from "../../shared/Notice";
import { EMPTY_CELL } from "../../shared/listKit";
import { WideDialog } from "../../shared/WideDialog";
import { firstOfMonth, today } from "./pageKit";

export const TEXT_AVERAGE_TITLE = "📊 Tính Giá Xuất Kho Bình Quân Gia Quyền Cuối Kỳ (COGS)";
export const TEXT_RUN_POST = "Tính giá vốn & Sinh bút toán";
export const TEXT_RUN_PREVIEW = "Tính & Xem trước đơn giá BQ";
export const TEXT_END_BEFORE_START = "Ngày kết thúc không được trước ngày bắt đầu";

/**
 * The report of a run: with posting asked and a cost above 0 the posting text, else the preview text; followed by the
 * back end's note of the goods sold beyond their stock, when it gave one.
 */
export function averageCostReport(rows: readonly DongGiaVon[], posted: boolean, shortage: string | null = null): string {
  const total = rows.reduce((s, r) => s + (r.tong_gia_von || 0), 0);
  const n = rows.length;
  const report =
    posted && total > 0
      ? `Đã tính xong giá vốn bình quân cho ${n} mặt hàng! Đã tự động sinh bút toán Nợ 632 / Có 156 với tổng giá vốn ${formatMoney(total)} đ.`
      : `Đã tính xong giá vốn bình quân cho ${n} mặt hàng! Tổng giá vốn xuất kho: ${formatMoney(total)} đ.`;
  return shortage ? `${report} ${shortage}` : report;
}

interface Props {
  mst: string;
  onClose: () => void;
  /** The run's report, in a warning tone when some goods were sold beyond their stock. */
  onSuccess: (text: string, tone: NoticeTone) => void;
}

export function AverageCostDialog({ mst, onClose, onSuccess }: Props) {
  const period = usePeriod(firstOfMonth, today);
  const { tuNgay, denNgay } = period;
  const [post, setPost] = useState(true);
  const [rows, setRows] = useState<DongGiaVon[] | null>(null);
  const [shortage, setShortage] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [refusal, setRefusal] = useState<{ text: string; tone: NoticeTone } | null>(null);

  const run = async () => {
    if (period.problem) return setRefusal({ text: period.problem, tone: "warning" });
    if (denNgay < tuNgay) return setRefusal({ text: TEXT_END_BEFORE_START, tone: "warning" });
    setRefusal(null);
    setRunning(true);
    const outcome = await callApi("ke_toan_tinh_gia_xuat_kho_binh_quan", { mst, tuNgay, denNgay, tuDongSinhChungTu: post });
    setRunning(false);
    if (outcome.kind !== "ok") return setRefusal({ text: failureOf(outcome, "Có lỗi khi tính giá vốn"), tone: toneOf(outcome) });
    const result = outcome.data ?? [];
    setRows(result);
    setShortage(outcome.message);
    onSuccess(averageCostReport(result, post, outcome.message), outcome.message ? "warning" : "success");
  };

  const total = (rows ?? []).reduce((s, r) => s + (r.tong_gia_von || 0), 0);
  const issued = (rows ?? []).reduce((s, r) => s + (r.sl_xuat_trong_ky || 0), 0);

  return (
    <WideDialog
      title={TEXT_AVERAGE_TITLE}
      subtitle="Công thức VAS 02 & Thông tư 133/200: Đơn giá BQ = (Tồn đầu tiền + Nhập tiền) / (Tồn đầu SL + Nhập SL)"
      onClose={onClose}
      busy={running}
    >
      <div className="toolbar">
        Từ ngày: <DateInput ariaLabel="Từ ngày" value={period.tu} onChange={period.setTu} />
        ➔ Đến ngày: <DateInput ariaLabel="Đến ngày" value={period.den} min={tuNgay || undefined} onChange={period.setDen} />
        <label>
          <input type="checkbox" checked={post} onChange={(e) => setPost(e.target.checked)} /> Tự động sinh bút toán Nợ
          632 / Có 156
        </label>
        <button type="button" className="btn btn-primary" disabled={running} onClick={() => void run()}>
          {running ? "Đang tính toán..." : post ? TEXT_RUN_POST : TEXT_RUN_PREVIEW}
        </button>
      </div>
      {refusal && <Notice tone={refusal.tone}>{refusal.text}</Notice>}
      {rows === null ? (
        <div className="empty-state">
          <strong>Chưa thực hiện tính giá vốn</strong>
          <p>
            Chọn khoảng ngày kỳ kế toán và bấm <strong>"{TEXT_RUN_POST}"</strong> để hệ thống tự động tính toán.
          </p>
        </div>
      ) : (
        <div className="table-scroll">
          {shortage && <Notice tone="warning">{shortage}</Notice>}
          <table className="table">
            <thead className="sticky">
              <tr>
                <th>Mã VT</th>
                <th>Tên hàng hóa</th>
                {["Tồn đầu SL", "Tồn đầu Tiền", "Nhập SL", "Nhập Tiền", "Đơn giá BQ", "Xuất SL", "Giá vốn (632)", "Tồn cuối SL", "Tồn cuối Tiền"].map(
                  (h) => (
                    <th key={h} className="num">
                      {h}
                    </th>
                  ),
                )}
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.ma_vt}>
                  <td>{r.ma_vt}</td>
                  <td>{r.ten_vt}</td>
                  <td className="num">{EMPTY_CELL}</td>
                  <td className="num">{EMPTY_CELL}</td>
                  <td className="num">{EMPTY_CELL}</td>
                  <td className="num">{EMPTY_CELL}</td>
                  <td className="num">
                    <strong>{formatMoney(r.don_gia_binh_quan)}</strong>
                  </td>
                  <td className="num">{formatQuantity(r.sl_xuat_trong_ky)}</td>
                  <td className="num negative">{formatMoney(r.tong_gia_von)}</td>
                  <td className="num">{EMPTY_CELL}</td>
                  <td className="num">{EMPTY_CELL}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {rows.length > 0 && (
            <div className="toolbar">
              <span>
                Tổng SL xuất kho: <strong>{formatQuantity(issued)}</strong>
              </span>
              <span>
                Tổng giá vốn kết chuyển (TK 632): <strong>{formatMoney(total)}</strong> đ
              </span>
              <span className="grow" />
              <button type="button" className="btn btn-primary" onClick={onClose}>
                Đóng & Xem Sổ sách
              </button>
            </div>
          )}
        </div>
      )}
    </WideDialog>
  );
}

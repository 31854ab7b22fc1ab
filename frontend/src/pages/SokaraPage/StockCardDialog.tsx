// The stock card of one item: opening balance, every receipt and issue with the running balance, the period's totals,
// and the card as a CSV file.
import { Download, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";

import { callApi } from "../../ipc/call";
import type { TheKho } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { usePeriod } from "../../shared/dateEntry";
import { formatDateVN, formatMoney, formatQuantity } from "../../shared/format";
import { downloadText, stockCardCsv, stockCardFileName } from "./accountingCsv";
import { FailureNotice, type ListFailure } from "../../shared/listKit";
import { Notice } from "../../shared/Notice";
import { readFailure } from "../../shared/useRead";
import { WideDialog } from "../../shared/WideDialog";
import { firstOfMonth, today } from "./pageKit";

export const TEXT_CARD_TITLE = "Thẻ Kho / Sổ Chi Tiết Vật Tư Hàng Hóa (Mẫu S10-DNN / S12-DN)";
export const TEXT_CARD_FAILED = "Không tải được thẻ kho";
const dash = (n: number, show: (v: number) => string) => (n > 0 ? show(n) : "-");

export function StockCardDialog({ mst, maVt, onClose }: { mst: string; maVt: string; onClose: () => void }) {
  const period = usePeriod(firstOfMonth, today);
  const { tuNgay, denNgay } = period;
  // The reason a date field gave when the last load or run was asked for and not made.
  const [held, setHeld] = useState("");
  const [data, setData] = useState<TheKho | null>(null);
  const [loading, setLoading] = useState(false);
  // The last load's failure: the card shown stays, and "no movement" is said only after a load that succeeded.
  const [failure, setFailure] = useState<ListFailure | null>(null);

  const load = async () => {
    setHeld(period.problem);
    if (period.problem) return;
    setLoading(true);
    const outcome = await callApi("ke_toan_the_kho", { mst, maVt, tuNgay, denNgay });
    setLoading(false);
    if (outcome.kind === "ok") {
      setData(outcome.data);
      setFailure(null);
      return;
    }
    if (outcome.kind === "rejected") console.warn(outcome.error);
    setFailure(readFailure(outcome, TEXT_CARD_FAILED, () => void load()));
  };
  // Loads when it opens and when its item changes; "Xem" loads the dates as they stand.
  useEffect(() => {
    void load();
  }, [mst, maVt]);

  return (
    <WideDialog
      title={TEXT_CARD_TITLE}
      subtitle="Chuẩn mực Kế toán số 02 - Hàng tồn kho · Theo dõi Nhập - Xuất - Tồn theo ngày"
      onClose={onClose}
    >
      <div className="toolbar">
        {data && (
          <span>
            Mã VT: <strong>{data.ma_vt}</strong> · Tên: <strong>{data.ten_vt}</strong> · ĐVT:{" "}
            <strong>{data.dvt || "Cái"}</strong> · PP Tính giá: <strong>Bình quân gia quyền</strong>
          </span>
        )}
        <span className="grow" />
        Từ: <DateInput ariaLabel="Từ ngày" value={period.tu} onChange={period.setTu} />
        Đến: <DateInput ariaLabel="Đến ngày" value={period.den} onChange={period.setDen} />
        <button type="button" className="btn" disabled={loading} onClick={() => void load()}>
          <RefreshCw size={16} /> Xem
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={!data}
          onClick={() => data && downloadText(stockCardFileName(data), stockCardCsv(data))}
        >
          <Download size={16} /> Xuất Excel
        </button>
      </div>
      {held && <Notice tone="warning">{held}</Notice>}
      {failure && <FailureNotice failure={failure} />}
      {loading ? (
        <p className="muted">Đang tính toán sổ thẻ kho...</p>
      ) : !data ? (
        !failure && <p className="muted">Chưa có dữ liệu phát sinh cho mặt hàng này.</p>
      ) : (
        <div className="table-scroll">
          <table className="table">
            <thead className="sticky">
              <tr>
                {["Ngày CT", "Số CT", "Loại", "Diễn giải"].map((h) => (
                  <th key={h}>{h}</th>
                ))}
                {["Đơn giá", "Nhập SL", "Nhập Tiền", "Xuất SL", "Xuất Tiền", "Tồn SL", "Tồn Tiền"].map((h) => (
                  <th key={h} className="num">
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              <tr>
                <td colSpan={4}>Số dư tồn đầu kỳ (tính đến trước ngày {formatDateVN(data.tu_ngay)})</td>
                <td className="num">-</td>
                <td className="num">-</td>
                <td className="num">-</td>
                <td className="num">-</td>
                <td className="num">{formatQuantity(data.ton_dau_sl)}</td>
                <td className="num">{formatMoney(data.ton_dau_tien)}</td>
              </tr>
              {data.dong_the_kho.map((d, i) => (
                <tr key={i} className={i % 2 ? "alt" : undefined}>
                  <td>{formatDateVN(d.ngay_ct)}</td>
                  <td>
                    <strong>{d.so_ct}</strong>
                  </td>
                  <td>
                    <span className={`tag ${d.loai_ct === "PN" ? "tag-green" : "tag-red"}`}>{d.loai_ct}</span>
                  </td>
                  <td>{d.dien_giai}</td>
                  <td className="num">{formatMoney(d.don_gia)}</td>
                  <td className="num">{dash(d.nhap_sl, formatQuantity)}</td>
                  <td className="num">{dash(d.nhap_tien, formatMoney)}</td>
                  <td className="num">{dash(d.xuat_sl, formatQuantity)}</td>
                  <td className="num">{dash(d.xuat_tien, formatMoney)}</td>
                  <td className="num">
                    <strong>{formatQuantity(d.ton_sl)}</strong>
                  </td>
                  <td className="num">
                    <strong>{formatMoney(d.ton_tien)}</strong>
                  </td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr>
                <th colSpan={5}>Tổng cộng phát sinh trong kỳ</th>
                <th className="num">{formatQuantity(data.tong_nhap_sl)}</th>
                <th className="num">{formatMoney(data.tong_nhap_tien)}</th>
                <th className="num">{formatQuantity(data.tong_xuat_sl)}</th>
                <th className="num">{formatMoney(data.tong_xuat_tien)}</th>
                <th className="num">{formatQuantity(data.ton_cuoi_sl)}</th>
                <th className="num">{formatMoney(data.ton_cuoi_tien)}</th>
              </tr>
            </tfoot>
          </table>
        </div>
      )}
    </WideDialog>
  );
}

// The negative-stock review: sales invoices that issued goods before a purchase invoice brought them in. A scan that
// fails says so with "Thử lại" and keeps what the last scan found: only a scan that succeeded gives the all-clear.
import { useEffect, useState } from "react";

import { callApi } from "../../ipc/call";
import type { DongXuatAmKho } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { usePeriod } from "../../shared/dateEntry";
import { formatDateVN, formatQuantity } from "../../shared/format";
import { EMPTY_CELL, FailureNotice, type ListFailure } from "../../shared/listKit";
import { Notice } from "../../shared/Notice";
import { readFailure } from "../../shared/useRead";
import { WideDialog } from "../../shared/WideDialog";
import { firstOfMonth, orEmpty, today } from "./pageKit";

export const TEXT_NEGATIVE_TITLE = "⚠️ Rà Soát & Cảnh Báo Xuất Âm Kho (Negative Stock)";
export const TEXT_ALL_CLEAR = "Tuyệt vời! Không phát hiện mặt hàng nào bị xuất âm kho.";
export const TEXT_SCAN_FAILED = "Không rà soát được tồn kho";

export function NegativeStockDialog({ mst, onClose }: { mst: string; onClose: () => void }) {
  const period = usePeriod(firstOfMonth, today, ["Kỳ kiểm tra từ", "Đến ngày"]);
  const { tuNgay, denNgay } = period;
  // The reason a date field gave when the last scan was asked for and not made.
  const [held, setHeld] = useState("");
  const [rows, setRows] = useState<DongXuatAmKho[]>([]);
  const [scanned, setScanned] = useState(false);
  const [failure, setFailure] = useState<ListFailure | null>(null);
  const [running, setRunning] = useState(false);

  const scan = async () => {
    setHeld(period.problem);
    if (period.problem) return;
    setRunning(true);
    const outcome = await callApi("ke_toan_check_xuat_am_kho", { mst, tuNgay, denNgay });
    setRunning(false);
    if (outcome.kind === "ok") {
      setRows(outcome.data ?? []);
      setScanned(true);
      setFailure(null);
      return;
    }
    if (outcome.kind === "rejected") console.warn(outcome.error);
    setFailure(readFailure(outcome, TEXT_SCAN_FAILED, () => void scan()));
  };
  const known = scanned && !failure;
  useEffect(() => {
    void scan();
  }, [mst]);

  return (
    <WideDialog
      title={TEXT_NEGATIVE_TITLE}
      subtitle="Phát hiện các hóa đơn bán hàng xuất trước khi có hóa đơn đầu vào · Ngăn chặn nguy cơ bị Cơ quan Thuế xử phạt"
      onClose={onClose}
    >
      <div className="toolbar">
        Kỳ kiểm tra từ: <DateInput ariaLabel="Kỳ kiểm tra từ" value={period.tu} onChange={period.setTu} />
        Đến: <DateInput ariaLabel="Đến ngày" value={period.den} onChange={period.setDen} />
        <button type="button" className="btn btn-primary" disabled={running} onClick={() => void scan()}>
          Quét rà soát rủi ro
        </button>
        <span className="grow" />
        Số mặt hàng phát hiện rủi ro:{" "}
        <strong className={!known ? "tag" : rows.length > 0 ? "tag tag-red" : "tag tag-green"}>
          {known || rows.length > 0 ? rows.length : EMPTY_CELL}
        </strong>
      </div>
      {held && <Notice tone="warning">{held}</Notice>}
      {failure && <FailureNotice failure={failure} />}
      {running ? (
        <div className="empty-state">
          <strong>Đang rà soát đối chiếu nhập - xuất theo thời gian thực...</strong>
          <p>Đang kiểm tra từng ngày lập hóa đơn bán so với các phiếu nhập kho trước đó</p>
        </div>
      ) : rows.length === 0 ? (
        known && (
        <div className="empty-state">
          <strong>{TEXT_ALL_CLEAR}</strong>
          <p>Toàn bộ hóa đơn bán ra trong kỳ đều có đầy đủ hóa đơn mua vào hợp lệ trước ngày xuất bán.</p>
        </div>
        )
      ) : (
        <div className="table-scroll">
          <table className="table">
            <thead className="sticky">
              <tr>
                <th>Mã VT</th>
                <th>Tên hàng hóa xuất bán</th>
                <th>ĐVT</th>
                <th>Ngày xuất</th>
                <th>HĐ Bán ra</th>
                <th className="num">SL Xuất</th>
                <th className="num">Tồn lúc đó</th>
                <th className="num">Thiếu hụt</th>
                <th>Khuyến nghị xử lý kế toán</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r, i) => (
                <tr key={i}>
                  <td>{r.ma_vt}</td>
                  <td>{r.ten_hang}</td>
                  <td>{orEmpty(r.dvt)}</td>
                  <td>{formatDateVN(r.ngay_xuat)}</td>
                  <td>
                    <strong>{r.so_hd_ban}</strong> ({r.ky_hieu_hd})
                  </td>
                  <td className="num">{formatQuantity(r.sl_xuat)}</td>
                  <td className="num">{formatQuantity(r.sl_ton_hien_co)}</td>
                  <td className="num negative">-{formatQuantity(r.sl_thieu_hut)}</td>
                  <td>{r.khuyen_nghi}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </WideDialog>
  );
}

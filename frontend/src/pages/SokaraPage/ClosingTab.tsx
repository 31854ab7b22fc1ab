// Period end: the closing entries that carry revenue and expense to the result, and the period locks.
import { useCallback, useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import { DateInput } from "../../shared/DateInput";
import { usePeriod } from "../../shared/dateEntry";
import { formatMonthVN, parseMonthVN } from "../../shared/format";
import { failureOf, toneOf } from "../../shared/Notice";
import { ListTable, useRowList } from "../../shared/listKit";
import { firstOfMonth, type TabProps, today } from "./pageKit";

export const TEXT_BAD_PERIOD = "Nhập kỳ theo dạng tháng/năm, ví dụ 03/2025";
/** The kinds of period a lock covers, as the list shows them. */
const PERIOD_KINDS: Record<string, string> = { thang: "Tháng", quy: "Quý", nam: "Năm" };

export function ClosingTab({ mst, notify }: TabProps) {
  const period = usePeriod(firstOfMonth, today);
  const { tuNgay, denNgay } = period;
  // The month is typed and shown as mm/yyyy whatever the browser's language; it travels as "YYYY-MM".
  const [kyText, setKyText] = useState(() => formatMonthVN(today().slice(0, 7)));
  const { rows: locks, reload: load, failure } = useRowList(useCallback(() => callApi("ke_toan_list_khoa_so", { mst }), [mst]));

  const close = async () => {
    if (period.problem) return notify(period.problem, "warning");
    const outcome = await callApi("ke_toan_ket_chuyen", { mst, tuNgay, denNgay });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi"), toneOf(outcome));
    // A period closed before and closed again says what it added.
    notify(outcome.message ?? `Đã tạo bút toán kết chuyển (${outcome.data?.so_but_toan ?? 0} dòng)`, "success");
  };

  const setLock = async (khoa: boolean) => {
    const ky = parseMonthVN(kyText);
    if (ky === null) return notify(TEXT_BAD_PERIOD, "warning");
    const outcome = await callApi("ke_toan_khoa_so", { mst, ky, loaiKy: "thang", khoa });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi"), toneOf(outcome));
    notify(khoa ? `Đã khóa kỳ ${formatMonthVN(ky)}` : `Đã mở kỳ ${formatMonthVN(ky)}`, "success");
    void load();
  };

  return (
    <div className="card">
      <h2>Kết chuyển cuối kỳ</h2>
      <div className="toolbar">
        <DateInput ariaLabel="Từ ngày" value={period.tu} onChange={period.setTu} />
        <DateInput ariaLabel="Đến ngày" value={period.den} onChange={period.setDen} />
        <ActionButton className="btn btn-primary" working={WORKING.closing} onAction={close}>
          Kết chuyển xác định KQKD
        </ActionButton>
      </div>
      <h2>Khóa sổ kỳ kế toán</h2>
      <div className="toolbar">
        <input
          type="text"
          inputMode="numeric"
          aria-label="Kỳ khóa sổ"
          placeholder="mm/yyyy"
          aria-invalid={parseMonthVN(kyText) === null}
          value={kyText}
          onChange={(e) => setKyText(e.target.value)}
        />
        <ActionButton className="btn btn-primary" working={WORKING.locking} onAction={() => setLock(true)}>
          Khóa kỳ
        </ActionButton>
        <ActionButton className="btn" working={WORKING.unlocking} onAction={() => setLock(false)}>
          Mở kỳ
        </ActionButton>
      </div>
      <ListTable
        columns={["Kỳ", "Loại", "Trạng thái"]}
        rows={locks}
        failure={failure}
        empty="Chưa khóa kỳ nào"
        row={(r) => (
          <tr key={r.ky}>
            <td>{formatMonthVN(r.ky)}</td>
            <td>{PERIOD_KINDS[r.loai_ky] ?? r.loai_ky}</td>
            <td>{r.khoa ? <span className="tag tag-orange">Đã khóa</span> : <span className="tag tag-green">Mở</span>}</td>
          </tr>
        )}
      />
    </div>
  );
}

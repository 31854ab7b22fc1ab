// The books: the general journal of a period, the ledger of one account (with the accounts below it, each row naming
// its own), and the journal written out as a CSV file. The book shown names the period it was read for. A book that
// cannot be read says so with "Thử lại" in place of the book, never as an empty book nor with the rows of another
// period or account.
import { useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import type { DongNhatKy, AccountLedger } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { usePeriod } from "../../shared/dateEntry";
import { formatDateRangeVN, formatDateVN, formatMoney } from "../../shared/format";
import { EMPTY_CELL, FailureNotice, type ListFailure } from "../../shared/listKit";
import { failureOf, toneOf } from "../../shared/Notice";
import { readFailure } from "../../shared/useRead";
import { firstOfMonth, orEmpty, type TabProps, today } from "./pageKit";

export const TEXT_JOURNAL_FIRST = 'Bấm "Sổ nhật ký chung" để xem';
export const TEXT_JOURNAL_FAILED = "Không tải được sổ nhật ký chung";
export const TEXT_LEDGER_FAILED = "Không tải được sổ cái";
export const TEXT_JOURNAL_EMPTY = "Không có bút toán nào trong kỳ";
export const ledgerEmpty = (account: string) => `Tài khoản ${account} không có phát sinh trong kỳ`;
export const bookPeriod = (range: string) => `Kỳ: ${range}`;

export function BooksTab({ mst, notify }: TabProps) {
  const period = usePeriod(firstOfMonth, today);
  const { tuNgay, denNgay } = period;
  const [taiKhoan, setTaiKhoan] = useState("");
  const [journal, setJournal] = useState<DongNhatKy[] | null>(null);
  const [ledger, setLedger] = useState<AccountLedger | null>(null);
  const [failure, setFailure] = useState<ListFailure | null>(null);
  // The period of the book shown.
  const [readFor, setReadFor] = useState("");

  const failed = (f: ListFailure) => {
    setFailure(f);
    setJournal(null);
    setLedger(null);
  };

  const showJournal = async () => {
    if (period.problem) return notify(period.problem, "warning");
    const outcome = await callApi("ke_toan_so_nhat_ky", { mst, tuNgay, denNgay });
    if (outcome.kind !== "ok") return failed(readFailure(outcome, TEXT_JOURNAL_FAILED, () => void showJournal()));
    setFailure(null);
    setJournal(outcome.data?.items ?? []);
    setLedger(null);
    setReadFor(formatDateRangeVN(tuNgay, denNgay));
  };

  const showLedger = async () => {
    if (!taiKhoan.trim()) return notify("Nhập số tài khoản", "warning");
    if (period.problem) return notify(period.problem, "warning");
    const outcome = await callApi("ke_toan_so_cai", { mst, taiKhoan: taiKhoan.trim(), tuNgay, denNgay });
    if (outcome.kind !== "ok") return failed(readFailure(outcome, TEXT_LEDGER_FAILED, () => void showLedger()));
    setFailure(null);
    setLedger(outcome.data);
    setReadFor(formatDateRangeVN(tuNgay, denNgay));
  };

  const exportCsv = async () => {
    if (period.problem) return notify(period.problem, "warning");
    const outcome = await callApi("ke_toan_export_so_sach_csv", { mst, tuNgay, denNgay });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi xuất"), toneOf(outcome));
    notify(`Đã xuất: ${outcome.data?.file ?? ""}`, "success");
  };

  return (
    <div className="card">
      <div className="toolbar">
        <DateInput ariaLabel="Từ ngày" value={period.tu} onChange={period.setTu} />
        <DateInput ariaLabel="Đến ngày" value={period.den} onChange={period.setDen} />
        <button type="button" className="btn btn-primary" onClick={() => void showJournal()}>
          Sổ nhật ký chung
        </button>
        <input placeholder="Số TK (vd 111)" value={taiKhoan} onChange={(e) => setTaiKhoan(e.target.value)} />
        <button type="button" className="btn" onClick={() => void showLedger()}>
          Sổ cái TK
        </button>
        <ActionButton className="btn" working={WORKING.exporting} onAction={exportCsv}>
          Xuất CSV/Excel
        </ActionButton>
      </div>
      {failure && <FailureNotice failure={failure} />}
      {(journal || ledger) && <p className="muted">{bookPeriod(readFor)}</p>}
      {ledger ? (
        <>
          <h2>Sổ cái TK {ledger.tai_khoan}</h2>
          <table className="table">
            <thead>
              <tr>
                <th>Ngày</th>
                <th>Số CT</th>
                <th>TK</th>
                <th>Diễn giải</th>
                <th className="num">PS Nợ</th>
                <th className="num">PS Có</th>
              </tr>
            </thead>
            <tbody>
              {ledger.items.length === 0 && (
                <tr>
                  <td colSpan={6} className="muted">
                    {ledgerEmpty(ledger.tai_khoan)}
                  </td>
                </tr>
              )}
              {ledger.items.map((r, i) => (
                <tr key={i}>
                  <td>{formatDateVN(r.ngay_ct)}</td>
                  <td>{r.so_ct}</td>
                  <td>{r.tai_khoan}</td>
                  <td>{orEmpty(r.dien_giai)}</td>
                  <td className="num">{formatMoney(r.phat_sinh_no)}</td>
                  <td className="num">{formatMoney(r.phat_sinh_co)}</td>
                </tr>
              ))}
              <tr>
                <td colSpan={4}>
                  <strong>Tổng</strong>
                </td>
                <td className="num">
                  <strong>{formatMoney(ledger.tong_no)}</strong>
                </td>
                <td className="num">
                  <strong>{formatMoney(ledger.tong_co)}</strong>
                </td>
              </tr>
            </tbody>
          </table>
        </>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>Ngày</th>
              <th>Số CT</th>
              <th>Loại</th>
              <th>TK Nợ</th>
              <th>TK Có</th>
              <th className="num">Số tiền</th>
              <th>Diễn giải</th>
            </tr>
          </thead>
          <tbody>
            {journal === null ? (
              <tr>
                <td colSpan={7} className="muted">
                  {failure ? EMPTY_CELL : TEXT_JOURNAL_FIRST}
                </td>
              </tr>
            ) : journal.length === 0 ? (
              <tr>
                <td colSpan={7} className="muted">
                  {TEXT_JOURNAL_EMPTY}
                </td>
              </tr>
            ) : (
              journal.map((r, i) => (
                <tr key={i}>
                  <td>{formatDateVN(r.ngay_ct)}</td>
                  <td>{r.so_ct}</td>
                  <td>{r.loai_ct}</td>
                  <td>{orEmpty(r.tk_no)}</td>
                  <td>{orEmpty(r.tk_co)}</td>
                  <td className="num">{formatMoney(r.so_tien)}</td>
                  <td>{orEmpty(r.dien_giai)}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      )}
    </div>
  );
}

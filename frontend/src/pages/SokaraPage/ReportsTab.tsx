// Reports of a period: the VAT list of sales or of purchases, the turnover balance of the accounts, the tax-filing
// XML of the year put on the clipboard, and the financial statements in their own dialog.
import { useRef, useState } from "react";

import { callApi } from "../../ipc/call";
import type { VatListing, TurnoverTrialBalance } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { usePeriod } from "../../shared/dateEntry";
import { formatDateVN, formatMoney } from "../../shared/format";
import { FinancialStatementsDialog } from "./FinancialStatementsDialog";
import { failureOf, toneOf } from "../../shared/Notice";
import { FailureNotice, type ListFailure, ListTable } from "../../shared/listKit";
import { readFailure } from "../../shared/useRead";
import { firstOfMonth, orEmpty, type TabProps, today } from "./pageKit";
import { exportBctcXml, TEXT_BAD_RANGE, yearOf } from "./reports";

export const TEXT_STATEMENTS = "📊 Bộ BCTC Toàn Diện (TT 133 / TT 200)";
export const TEXT_XML_DONE = "Đã tạo XML BCTC (cân đối phát sinh) và sao chép vào bộ nhớ tạm";
export const TEXT_XML_NOT_COPIED =
  "Đã tạo XML BCTC (cân đối phát sinh) nhưng chưa sao chép được vào bộ nhớ tạm — hãy bấm lại “Xuất XML HTKK”";
export const TEXT_NO_ROWS = "Không có dòng nào trong kỳ";
export const TEXT_REPORT_FAILED = "Không tải được báo cáo";

type View = { kind: "vat"; list: VatListing } | { kind: "balance"; balance: TurnoverTrialBalance } | null;

export function ReportsTab({ mst, notify }: TabProps) {
  const period = usePeriod(firstOfMonth, today);
  const { tuNgay, denNgay } = period;
  const [view, setView] = useState<View>(null);
  const [failure, setFailure] = useState<ListFailure | null>(null);
  const [statementsOpen, setStatementsOpen] = useState(false);
  // Only the reply to the latest request shows: a slower earlier one never replaces it.
  const latest = useRef(0);

  const rangeOk = () => {
    if (period.problem) notify(period.problem, "warning");
    else if (yearOf(tuNgay) === null || yearOf(denNgay) === null) notify(TEXT_BAD_RANGE, "warning");
    else return true;
    return false;
  };

  // A report that cannot be read says so with "Thử lại" in place of the view: another report's figures never stand
  // under the one asked for.
  const show = async (read: () => Promise<View | ListFailure>, again: () => void) => {
    if (!rangeOk()) return;
    const request = ++latest.current;
    const next = await read();
    if (request !== latest.current) return;
    if (next && "text" in next) {
      setView(null);
      return setFailure({ ...next, retry: again });
    }
    setFailure(null);
    setView(next);
  };

  const showVat = (chieu: "ban_ra" | "mua_vao"): Promise<void> =>
    show(async () => {
      const outcome = await callApi("ke_toan_bang_ke_thue", { mst, chieu, tuNgay, denNgay });
      if (outcome.kind !== "ok") return readFailure(outcome, TEXT_REPORT_FAILED, () => undefined);
      return outcome.data ? { kind: "vat", list: outcome.data } : null;
    }, () => void showVat(chieu));

  const showBalance = (): Promise<void> =>
    show(async () => {
      const outcome = await callApi("ke_toan_can_doi_tai_khoan", { mst, tuNgay, denNgay });
      if (outcome.kind !== "ok") return readFailure(outcome, TEXT_REPORT_FAILED, () => undefined);
      return outcome.data ? { kind: "balance", balance: outcome.data } : null;
    }, () => void showBalance());

  // Not async: the clipboard write has to start within the click itself.
  const exportXml = () => {
    if (period.problem) return notify(period.problem, "warning");
    const nam = yearOf(denNgay);
    if (nam === null) return notify(TEXT_BAD_RANGE, "warning");
    void exportBctcXml(mst, nam).then(({ outcome, copied }) => {
      if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi"), toneOf(outcome));
      if (!outcome.data) return notify("Lỗi", "error");
      // Only what happened: the XML is on the clipboard, or it was made and the web view would not take it.
      if (copied) notify(TEXT_XML_DONE, "success");
      else notify(TEXT_XML_NOT_COPIED, "warning");
    });
  };

  return (
    <div className="card">
      <div className="toolbar">
        <DateInput ariaLabel="Từ ngày" value={period.tu} onChange={period.setTu} />
        <DateInput ariaLabel="Đến ngày" value={period.den} onChange={period.setDen} />
        <button type="button" className="btn btn-primary" onClick={() => setStatementsOpen(true)}>
          {TEXT_STATEMENTS}
        </button>
        <button type="button" className="btn" onClick={() => void showVat("ban_ra")}>
          Bảng kê bán ra
        </button>
        <button type="button" className="btn" onClick={() => void showVat("mua_vao")}>
          Bảng kê mua vào
        </button>
        <button type="button" className="btn" onClick={() => void showBalance()}>
          Cân đối phát sinh
        </button>
        <button type="button" className="btn" onClick={exportXml}>
          Xuất XML HTKK
        </button>
      </div>
      {failure && <FailureNotice failure={failure} />}
      {view?.kind === "vat" && <VatList list={view.list} />}
      {view?.kind === "balance" && <TurnoverBalance balance={view.balance} />}
      {statementsOpen && <FinancialStatementsDialog mst={mst} notify={notify} onClose={() => setStatementsOpen(false)} />}
    </div>
  );
}

function VatList({ list }: { list: VatListing }) {
  return (
    <section aria-label="Bảng kê thuế">
      <p>
        Tổng trước thuế: <strong>{formatMoney(list.tong_truoc_thue)}</strong>
        {" · Tổng thuế:"} <strong>{formatMoney(list.tong_thue)}</strong>
      </p>
      <ListTable
        columns={["Số HĐ", "Ngày", "Đối tác", { label: "Trước thuế", num: true }, "TS", { label: "Thuế", num: true }]}
        rows={list.items}
        empty={TEXT_NO_ROWS}
        row={(r, i) => (
          <tr key={i}>
            <td>{r.so_hd}</td>
            <td>{formatDateVN(r.ngay_hd)}</td>
            <td>{orEmpty(r.ten_doi_tac)}</td>
            <td className="num">{formatMoney(r.tien_truoc_thue)}</td>
            <td>{r.thue_suat}</td>
            <td className="num">{formatMoney(r.tien_thue)}</td>
          </tr>
        )}
      />
    </section>
  );
}

function TurnoverBalance({ balance }: { balance: TurnoverTrialBalance }) {
  return (
    <section aria-label="Cân đối phát sinh">
      <p>
        Tổng Nợ: <strong>{formatMoney(balance.tong_no)}</strong>
        {" · Tổng Có: "}
        <strong>{formatMoney(balance.tong_co)}</strong>{" "}
        {balance.can_doi ? <span className="tag tag-green">Cân đối</span> : <span className="tag tag-orange">Lệch</span>}
      </p>
      <ListTable
        columns={["Tài khoản", { label: "PS Nợ", num: true }, { label: "PS Có", num: true }]}
        rows={balance.items}
        empty={TEXT_NO_ROWS}
        row={(r) => (
          <tr key={r.tai_khoan}>
            <td>
              <strong>{r.tai_khoan}</strong>
            </td>
            <td className="num">{formatMoney(r.phat_sinh_no)}</td>
            <td className="num">{formatMoney(r.phat_sinh_co)}</td>
          </tr>
        )}
      />
    </section>
  );
}

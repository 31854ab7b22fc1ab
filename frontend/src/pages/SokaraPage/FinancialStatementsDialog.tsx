// The financial statements of a period: the detailed trial balance of the accounts (opening balance, turnover,
// closing balance) or the income statement, reloaded whenever the report or a date changes; printing, and the
// tax-filing XML of the period's year put on the clipboard.
import { Printer, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { callApi } from "../../ipc/call";
import type { BangCanDoiTaiKhoan, ChiTieuBaoCao } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { usePeriod } from "../../shared/dateEntry";
import { firstOfYearLocal, formatDateVN, formatMoney } from "../../shared/format";
import { failureOf, toneOf } from "../../shared/Notice";
import { ChoiceButtons, FailureNotice, type ListFailure } from "../../shared/listKit";
import { readFailure } from "../../shared/useRead";
import { WideDialog } from "../../shared/WideDialog";
import { type Notify, today } from "./pageKit";
import { exportBctcXml, TEXT_BAD_RANGE, yearOf } from "./reports";

export const TEXT_STATEMENTS_TITLE = "Bộ Báo Cáo Tài Chính Doanh Nghiệp (TT 133 / TT 200)";
export const TEXT_XML_COPIED = "Đã sao chép cấu trúc XML BCTC vào Clipboard để import HTKK!";
export const TEXT_XML_MADE = "Đã tạo XML BCTC thành công";
export const TEXT_BALANCED = "✓ Tuyệt đối cân đối (Tổng Nợ = Tổng Có)";
export const TEXT_UNBALANCED = "⚠ Cảnh báo lệch phát sinh Nợ - Có";
export const REPORTS = [
  ["can_doi_tk", "Bảng Cân đối tài khoản (F01-DNN / B01-DN)"],
  ["kqkd", "Báo cáo Kết quả hoạt động kinh doanh (B02)"],
] as const;
/** The income-statement lines shown bold and tinted: the results and the profit lines. */
export const KEY_LINES: readonly string[] = ["10", "20", "30", "50", "60"];

type Report = (typeof REPORTS)[number][0];

export const TEXT_BALANCE_EMPTY = "Không có tài khoản nào có số dư hay phát sinh trong kỳ";

/** An amount of the trial balance: money when above 0, else the empty mark. */
export const balanceCell = (v: number | null | undefined): string => (typeof v === "number" && v > 0 ? formatMoney(v) : "—");

interface Props {
  mst: string;
  notify: Notify;
  onClose: () => void;
}

export function FinancialStatementsDialog({ mst, notify, onClose }: Props) {
  const [report, setReport] = useState<Report>("can_doi_tk");
  const period = usePeriod(() => firstOfYearLocal(), today, ["Kỳ từ ngày", "Kỳ đến ngày"]);
  const { tuNgay, denNgay } = period;
  const [balance, setBalance] = useState<BangCanDoiTaiKhoan | null>(null);
  const [statement, setStatement] = useState<ChiTieuBaoCao[] | null>(null);
  const [loading, setLoading] = useState(false);
  // The last load's failure, said inside the dialog too (the page's notice lies behind it).
  const [failure, setFailure] = useState<ListFailure | null>(null);
  // Only the reply to the latest load counts; a failed load keeps what is shown.
  const latest = useRef(0);

  const load = useCallback(async () => {
    const request = ++latest.current;
    setLoading(true);
    const args = { mst, tuNgay, denNgay };
    if (report === "can_doi_tk") {
      const outcome = await callApi("ke_toan_bang_can_doi_tai_khoan_chi_tiet", args);
      if (request !== latest.current) return;
      if (outcome.kind === "ok" && outcome.data) setBalance(outcome.data);
      else notify(outcome.kind === "ok" ? "Lỗi tải Bảng cân đối tài khoản" : failureOf(outcome, "Lỗi tải Bảng cân đối tài khoản", "Lỗi hệ thống"), "error");
      setFailure(outcome.kind === "ok" ? null : readFailure(outcome, "Lỗi tải Bảng cân đối tài khoản", () => void loadRef.current()));
    } else {
      const outcome = await callApi("ke_toan_bao_cao_ket_qua_kinh_doanh", args);
      if (request !== latest.current) return;
      if (outcome.kind === "ok" && outcome.data) setStatement(outcome.data);
      else notify(outcome.kind === "ok" ? "Lỗi tải Báo cáo kết quả kinh doanh" : failureOf(outcome, "Lỗi tải Báo cáo kết quả kinh doanh", "Lỗi hệ thống"), "error");
      setFailure(outcome.kind === "ok" ? null : readFailure(outcome, "Lỗi tải Báo cáo kết quả kinh doanh", () => void loadRef.current()));
    }
    setLoading(false);
  }, [mst, report, tuNgay, denNgay, notify]);

  const loadRef = useRef(load);
  loadRef.current = load;

  const rangeOk = !period.problem && yearOf(tuNgay) !== null && yearOf(denNgay) !== null;
  useEffect(() => {
    // While a date is being typed there is nothing to load yet.
    if (rangeOk) void load();
  }, [load, rangeOk]);

  const reload = () => (rangeOk ? void load() : notify(period.problem || TEXT_BAD_RANGE, "warning"));

  // Not async: the clipboard write has to start within the click itself.
  const exportXml = () => {
    if (period.problem) return notify(period.problem, "warning");
    const nam = yearOf(denNgay);
    if (nam === null) return notify(TEXT_BAD_RANGE, "warning");
    void exportBctcXml(mst, nam).then(({ outcome, copied }) => {
      if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi xuất XML BCTC", "Lỗi xuất XML"), toneOf(outcome));
      if (!outcome.data) return notify("Lỗi xuất XML BCTC", "error");
      notify(copied ? TEXT_XML_COPIED : TEXT_XML_MADE, "success");
    });
  };

  return (
    <WideDialog
      title={TEXT_STATEMENTS_TITLE}
      className="statements"
      closeOnBackdrop={false}
      onClose={onClose}
      subtitle={
        <>
          MST: <strong>{mst}</strong>
          {" · Kỳ báo cáo: Từ "}
          {formatDateVN(tuNgay)}
          {" đến "}
          {formatDateVN(denNgay)}
        </>
      }
    >
      <div className="toolbar">
        <button type="button" className="btn" title="In báo cáo" onClick={() => window.print()}>
          <Printer size={16} /> In
        </button>
        <button type="button" className="btn" onClick={exportXml}>
          Xuất XML nộp Thuế (HTKK)
        </button>
        <span className="grow" />
        <span>Kỳ:</span>
        <DateInput ariaLabel="Kỳ từ ngày" value={period.tu} onChange={period.setTu} />
        <span>đến</span>
        <DateInput ariaLabel="Kỳ đến ngày" value={period.den} onChange={period.setDen} />
        <button type="button" className="icon-button" title="Tải lại" aria-label="Tải lại" disabled={loading} onClick={reload}>
          <RefreshCw size={16} className={loading ? "spin" : undefined} />
        </button>
      </div>
      <div className="toolbar">
        <ChoiceButtons options={REPORTS} value={report} onChange={setReport} />
      </div>
      {failure && <FailureNotice failure={failure} />}
      <div className="table-scroll">
        {report === "can_doi_tk" ? balance && <TrialBalance balance={balance} /> : statement && <IncomeStatement lines={statement} />}
      </div>
    </WideDialog>
  );
}

function TrialBalance({ balance }: { balance: BangCanDoiTaiKhoan }) {
  return (
    <>
      <div className="statement-banner">
        Cân đối phát sinh trong kỳ: Tổng Nợ <strong>{formatMoney(balance.tong_ps_no)}</strong>
        {" · Tổng Có "}
        <strong>{formatMoney(balance.tong_ps_co)}</strong>{" "}
        {balance.can_doi ? <span className="tag tag-green">{TEXT_BALANCED}</span> : <span className="tag tag-orange">{TEXT_UNBALANCED}</span>}
      </div>
      <table className="table" aria-label="Bảng cân đối tài khoản">
        <thead className="sticky">
          <tr>
            <th rowSpan={2}>Số TK</th>
            <th rowSpan={2}>Tên tài khoản</th>
            <th colSpan={2}>Số dư đầu kỳ</th>
            <th colSpan={2}>Số phát sinh trong kỳ</th>
            <th colSpan={2}>Số dư cuối kỳ</th>
          </tr>
          <tr>
            {[0, 1, 2].flatMap((g) => [
              <th key={`${g}n`} className="num">
                Nợ
              </th>,
              <th key={`${g}c`} className="num">
                Có
              </th>,
            ])}
          </tr>
        </thead>
        <tbody>
          {balance.items.length === 0 && (
            <tr>
              <td colSpan={8} className="muted">
                {TEXT_BALANCE_EMPTY}
              </td>
            </tr>
          )}
          {balance.items.map((r, i) => (
            <tr key={i} className={r.cap === 1 ? "level-1" : undefined}>
              <td className="mono account">{r.so_tk}</td>
              <td>{r.ten_tk}</td>
              {[r.du_dau_no, r.du_dau_co, r.phat_sinh_no, r.phat_sinh_co, r.du_cuoi_no, r.du_cuoi_co].map((v, j) => (
                <td key={j} className="num">
                  {balanceCell(v)}
                </td>
              ))}
            </tr>
          ))}
          <tr className="total">
            <td colSpan={2}>TỔNG CỘNG:</td>
            {[
              balance.tong_dau_no,
              balance.tong_dau_co,
              balance.tong_ps_no,
              balance.tong_ps_co,
              balance.tong_cuoi_no,
              balance.tong_cuoi_co,
            ].map((v, j) => (
              <td key={j} className="num">
                {formatMoney(v)}
              </td>
            ))}
          </tr>
        </tbody>
      </table>
    </>
  );
}

function IncomeStatement({ lines }: { lines: ChiTieuBaoCao[] }) {
  return (
    <table className="table" aria-label="Báo cáo kết quả hoạt động kinh doanh">
      <thead className="sticky">
        <tr>
          <th>Mã số</th>
          <th>Chỉ tiêu</th>
          <th>Thuyết minh</th>
          <th className="num">Số tiền trong kỳ</th>
        </tr>
      </thead>
      <tbody>
        {lines.map((r, i) => (
          <tr key={i} className={KEY_LINES.includes(r.ma_so) ? "key-line" : undefined}>
            <td>{r.ma_so}</td>
            <td>{r.chi_tieu}</td>
            <td>{r.thuyet_minh}</td>
            <td className="num">{formatMoney(r.so_tien)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

// The ageing of receivables (account 131) or payables (account 331): the totals by age and one row per open
// invoice, each with its partner's debt confirmation letter.
import { useState } from "react";

import { callApi } from "../../ipc/call";
import type { BaoCaoTuoiNo, ThuXacNhanCongNo } from "../../ipc/commands.generated";
import { formatDateVN, formatMoney, localDateISO } from "../../shared/format";
import { EMPTY_CELL, FailureNotice } from "../../shared/listKit";
import type { ReadState } from "../../shared/useRead";
import { BankTable } from "./BankTable";
import { failureOf, overdueTone, partnerOf } from "./bankRules";
import { LetterPreview } from "./LetterPreview";
import { Money } from "./Money";
import { T, type TaiKhoanCongNo } from "./texts";
import type { Banner, Busy } from "./usePageState";

interface Props {
  mst: string;
  read: ReadState<BaoCaoTuoiNo>;
  account: TaiKhoanCongNo;
  onAccount: (account: TaiKhoanCongNo) => void;
  busy: Busy;
  banner: Banner;
}

const ACCOUNTS: readonly { key: TaiKhoanCongNo; label: string }[] = [
  { key: "131", label: T.receivables },
  { key: "331", label: T.payables },
];

// What partners paid ahead of their debts: the total less the four age groups, shown only when there is any.
function paidAhead(report: BaoCaoTuoiNo) {
  const value =
    report.tong_cong_no -
    report.trong_han_0_30 -
    report.qua_han_31_60 -
    report.qua_han_61_90 -
    report.qua_han_tren_90;
  return Math.abs(value) >= 1 ? [{ label: T.paidAhead, value, tone: "total" }] : [];
}

export function AgeingTab({ mst, read, account, onAccount, busy, banner }: Props) {
  const [letter, setLetter] = useState<ThuXacNhanCongNo | null>(null);
  const report = read.data;
  const rows = report?.chi_tiet ?? [];

  const openLetter = async (partner: string) => {
    const outcome = await busy.run(() =>
      callApi("ke_toan_thu_xac_nhan_cong_no", { mst, mstDoiTac: partner, taiKhoan: account, ngayChot: localDateISO() }),
    );
    if (!outcome) return;
    if (outcome.kind === "ok" && outcome.data) setLetter(outcome.data);
    else banner.show(failureOf(outcome, { failed: T.letterNoData, rejected: T.letterError }) || T.letterNoData, "error");
  };

  // The 61–90-day bucket is shown too, so that the age figures add up to the total, with what partners paid ahead
  // (a credit on their account, in no age group) when there is any.
  const figures = report
    ? [
        { label: T.totalDebt, value: report.tong_cong_no, tone: "total" },
        { label: T.within30, value: report.trong_han_0_30, tone: "green" },
        { label: T.overdue31to60, value: report.qua_han_31_60, tone: "amber" },
        { label: T.overdue61to90, value: report.qua_han_61_90, tone: "orange" },
        { label: T.overdue90, value: report.qua_han_tren_90, tone: "red" },
        ...paidAhead(report),
      ]
    : [];

  return (
    <div className="card">
      <div className="bank-toolbar">
        <span className="strong">{T.debtKind}</span>
        {ACCOUNTS.map((a) => (
          <button
            key={a.key}
            type="button"
            className={`chip${account === a.key ? " active" : ""}`}
            aria-pressed={account === a.key}
            onClick={() => onAccount(a.key)}
          >
            {a.label}
          </button>
        ))}
        <span className="bank-toolbar-gap" />
        <span className="muted">{T.ageingBasis}</span>
      </div>

      {report && (
        <div className="bank-figures">
          {figures.map((f) => (
            <div key={f.label} className={`bank-figure ${f.tone}`}>
              <span>{f.label}</span>
              <strong>{T.figure(formatMoney(f.value))}</strong>
            </div>
          ))}
        </div>
      )}

      {read.failure && <FailureNotice failure={read.failure} />}
      <BankTable
        headers={T.ageingHeaders}
        money={[4, 5, 6]}
        empty={rows.length > 0 ? null : read.loaded && !read.failure ? T.ageingEmpty : EMPTY_CELL}
      >
        {rows.map((r, i) => (
          <tr key={`${r.so_hd}-${r.ngay_hd}-${i}`}>
            <td className="mono">{partnerOf(r)}</td>
            <td className="strong">{r.ten_dt}</td>
            <td>{r.so_hd}</td>
            <td>{formatDateVN(r.ngay_hd)}</td>
            <td className="num">
              <Money value={r.tong_tien} />
            </td>
            <td className="num">
              <Money value={r.da_thanh_toan} className="money-in" />
            </td>
            <td className="num">
              <Money value={r.con_lai} className="strong money-blue" />
            </td>
            <td>
              <span className={`bank-pill ${overdueTone(r.so_ngay_qua_han)}`}>{T.days(r.so_ngay_qua_han)}</span>
            </td>
            <td>{r.nhom_tuoi_no}</td>
            <td>
              <button type="button" className="btn small" onClick={() => void openLetter(partnerOf(r))}>
                {T.letterButton}
              </button>
            </td>
          </tr>
        ))}
      </BankTable>

      {letter && <LetterPreview letter={letter} onClose={() => setLetter(null)} />}
    </div>
  );
}

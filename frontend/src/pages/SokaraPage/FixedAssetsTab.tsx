// Fixed assets and their depreciation: the register with its summary (no figure while the register is not read), the
// month to depreciate with its navigation, the run that books one month, the form that declares an asset, and
// deleting (no longer tracking) one.
import { ChevronLeft, ChevronRight, Plus, RefreshCw, Save } from "lucide-react";
import { useCallback, useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import type { TaiSanCoDinh } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { amountProblem } from "../../shared/amount";
import { AmountField } from "../../shared/AmountField";
import { dateEntry, dateProblem } from "../../shared/dateEntry";
import { TEXT_FORM_DRAFT_NOTE, usePlainDraft } from "../../shared/drafts";
import { DropDraftButton } from "../../shared/DropDraftButton";
import { formatDateVN, formatMoney, readAmount } from "../../shared/format";
import {
  accumulated,
  currentPeriod,
  depreciationNotice,
  fullyDepreciated,
  monthlyAmount,
  nextPeriod,
  type Period,
  PERIOD_YEARS,
  periodKey,
  periodLabel,
  periodRangeText,
  previousPeriod,
  samePeriod,
  summarize,
  two,
} from "./fixedAssets";
import { failureOf, toneOf } from "../../shared/Notice";
import { DeleteButton, EMPTY_CELL, ListTable, OptionSelect, useRowList } from "../../shared/listKit";
import { type TabProps, today } from "./pageKit";

export const ASSET_ACCOUNTS = [
  ["211", "211 - TSCĐ hữu hình"],
  ["213", "213 - TSCĐ vô hình"],
  ["217", "217 - Bất động sản đầu tư"],
] as const;
export const DEPRECIATION_ACCOUNTS = [
  ["214", "214 - Hao mòn TSCĐ"],
  ["2141", "2141 - Hao mòn TSCĐ hữu hình"],
  ["2143", "2143 - Hao mòn TSCĐ vô hình"],
] as const;
export const EXPENSE_ACCOUNTS = [
  ["642", "642 - Chi phí QLDN"],
  ["641", "641 - Chi phí bán hàng"],
  ["154", "154 - Chi phí SXKD dở dang"],
  ["627", "627 - Chi phí sản xuất chung"],
] as const;
export const TEXT_NEED_CODE_NAME = "Vui lòng nhập đầy đủ mã và tên tài sản cố định";
export const TEXT_NEED_COST = "Nguyên giá tài sản phải lớn hơn 0";
export const TEXT_NEED_MONTHS = "Thời gian khấu hao (số tháng) phải lớn hơn 0";
export const TEXT_IN_USE_FROM = "Ngày bắt đầu sử dụng";
export const TEXT_DEPRECIATING = "Đang tính khấu hao...";
export const TEXT_ADD_ASSET = "Thêm tài sản mới";
export const TEXT_DELETE_ASSET = "Xóa / Ngừng theo dõi tài sản";
export const runLabel = (p: Period) => `Tính & Định khoản kỳ ${periodLabel(p)}`;
export const savedAsset = (ten: string) => `Đã lưu tài sản cố định "${ten}" thành công!`;
export const confirmDeleteAsset = (maTs: string) => `Bạn có chắc muốn xóa / ngừng theo dõi tài sản "${maTs}"?`;
export const deletedAsset = (maTs: string) => `Đã xóa tài sản "${maTs}"`;

export const TEXT_COST = "Nguyên giá (VNĐ)";
export const TEXT_MONTHS = "Thời gian trích KH (Số tháng)";
const money = (v: number) => `${formatMoney(v)} đ`;

/** The declaration form as it opens: no code, name or cost, 36 months from today, the usual three accounts. */
export const blankAsset = () => ({
  open: false,
  ma_ts: "",
  ten: "",
  nguyen_gia: "",
  so_thang: "36",
  ngay_su_dung: dateEntry(today()),
  tk_ts: "211",
  tk_kh: "214",
  tk_chi_phi: "642",
});

export function FixedAssetsTab({ mst, notify }: TabProps) {
  const { rows, loading, loaded, reload: load, failure } = useRowList(
    useCallback(() => callApi("ke_toan_list_tscd", { mst }), [mst]),
  );
  const [period, setPeriod] = useState<Period>(() => currentPeriod());
  const [running, setRunning] = useState(false);
  // The form as typed is the company's draft: it outlives the tab, the page and a switch of company until it is
  // saved or dropped.
  const { draft, edit, drop, blank: formBlank } = usePlainDraft("fixed-asset", mst, blankAsset);
  const { open: formOpen, ma_ts: maTs, ten, nguyen_gia: nguyenGia, so_thang: soThang, ngay_su_dung: ngaySuDung } = draft;
  const { tk_ts: tkTs, tk_kh: tkKh, tk_chi_phi: tkChiPhi } = draft;

  const now = currentPeriod();
  const summary = summarize(rows);
  // The register's figures only once it was read: a list that could not be read has no total, not a total of 0.
  const known = (figure: string) => (loaded ? figure : EMPTY_CELL);
  const cost = readAmount(nguyenGia).amount ?? 0;
  const months = readAmount(soThang).amount ?? 0;
  // A month reached by the arrows outside the select's years is still shown as selected.
  const years = PERIOD_YEARS.includes(period.year) ? PERIOD_YEARS : [...PERIOD_YEARS, period.year].sort((a, b) => a - b);

  const run = async () => {
    const shown = period;
    setRunning(true);
    const outcome = await callApi("ke_toan_tinh_khau_hao", { mst, ky: periodKey(shown) });
    setRunning(false);
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Có lỗi khi tính khấu hao"), toneOf(outcome));
    notify(depreciationNotice(shown, outcome.data, rows.length), "success");
    void load();
  };

  const save = async () => {
    if (!maTs.trim() || !ten.trim()) return notify(TEXT_NEED_CODE_NAME, "warning");
    // A cost or a number of months the field cannot read is refused with its reason, never sent as another number.
    const unreadable = amountProblem([
      { label: TEXT_COST, text: nguyenGia },
      { label: TEXT_MONTHS, text: soThang },
    ]);
    if (unreadable) return notify(unreadable, "warning");
    if (!(cost > 0)) return notify(TEXT_NEED_COST, "warning");
    if (!(months > 0)) return notify(TEXT_NEED_MONTHS, "warning");
    // Left blank on purpose it is today; typed as no day it stops the save with its reason.
    const dateRefused = dateProblem([{ label: TEXT_IN_USE_FROM, entry: ngaySuDung }]);
    if (dateRefused) return notify(dateRefused, "warning");
    const outcome = await callApi("ke_toan_upsert_tscd", {
      params: {
        mst_cty: mst,
        ma_ts: maTs.trim().toUpperCase(),
        ten: ten.trim(),
        nguyen_gia: cost,
        so_thang_kh: months,
        ngay_su_dung: ngaySuDung.iso || today(),
        tk_ts: tkTs || "211",
        tk_kh: tkKh || "214",
        tk_chi_phi: tkChiPhi || "642",
      },
    });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi khi lưu TSCĐ"), toneOf(outcome));
    notify(savedAsset(ten), "success");
    drop();
    void load();
  };

  const remove = async (row: TaiSanCoDinh) => {
    if (!window.confirm(confirmDeleteAsset(row.ma_ts))) return;
    const outcome = await callApi("ke_toan_delete_tscd", { mst, maTs: row.ma_ts });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi khi xóa tài sản"), toneOf(outcome));
    notify(deletedAsset(row.ma_ts), "success");
    void load();
  };

  return (
    <div className="card">
      <div className="toolbar">
        <strong>Kỳ tính khấu hao:</strong>
        <button type="button" className="icon-button small" title="Tháng trước" aria-label="Tháng trước" onClick={() => setPeriod(previousPeriod)}>
          <ChevronLeft size={16} />
        </button>
        <select aria-label="Tháng" value={period.month} onChange={(e) => setPeriod((p) => ({ ...p, month: Number(e.target.value) }))}>
          {Array.from({ length: 12 }, (_, i) => i + 1).map((m) => (
            <option key={m} value={m}>
              Tháng {two(m)}
            </option>
          ))}
        </select>
        /
        <select aria-label="Năm" value={period.year} onChange={(e) => setPeriod((p) => ({ ...p, year: Number(e.target.value) }))}>
          {years.map((y) => (
            <option key={y} value={y}>
              Năm {y}
            </option>
          ))}
        </select>
        <button type="button" className="icon-button small" title="Tháng sau" aria-label="Tháng sau" onClick={() => setPeriod(nextPeriod)}>
          <ChevronRight size={16} />
        </button>
        <button
          type="button"
          className={`btn${samePeriod(period, now) ? " btn-primary" : ""}`}
          onClick={() => setPeriod(currentPeriod())}
        >
          Tháng này
        </button>
        <button type="button" className="btn" onClick={() => setPeriod(previousPeriod(currentPeriod()))}>
          Tháng trước
        </button>
        <span className="muted">{periodRangeText(period)}</span>
      </div>
      <div className="toolbar">
        <button type="button" className="btn btn-primary" disabled={running || rows.length === 0} onClick={() => void run()}>
          {running ? TEXT_DEPRECIATING : runLabel(period)}
        </button>
        <button type="button" className="btn" onClick={() => edit({ open: !formOpen })}>
          <Plus size={16} /> {TEXT_ADD_ASSET}
        </button>
        <button type="button" className="btn" aria-label="Làm mới" onClick={() => void load()}>
          <RefreshCw size={16} className={loading ? "spin" : undefined} />
        </button>
      </div>
      {formOpen && (
        <div className="entry-grid">
          <h2>Khai báo Tài sản Cố định &amp; Thời gian khấu hao</h2>
          <p className="muted">Theo quy định Thông tư 45/2013/TT-BTC</p>
          {!formBlank && <p className="muted small">{TEXT_FORM_DRAFT_NOTE}</p>}
          <div className="form-grid">
            <label>
              <span>
                Mã tài sản cố định <span className="required">*</span>
              </span>
              <input placeholder="VD: TS001, OTO_TAI..." value={maTs} onChange={(e) => edit({ ma_ts: e.target.value })} />
            </label>
            <label>
              <span>
                Tên tài sản cố định <span className="required">*</span>
              </span>
              <input
                placeholder="VD: Xe ô tô tải Hyundai 2.5 tấn, Máy chủ Dell..."
                value={ten}
                onChange={(e) => edit({ ten: e.target.value })}
              />
            </label>
            <label>
              <span>
                {TEXT_COST} <span className="required">*</span>
              </span>
              <AmountField placeholder="VD: 150000000" value={nguyenGia} onChange={(nguyen_gia) => edit({ nguyen_gia })} />
            </label>
            <label>
              <span>
                {TEXT_MONTHS} <span className="required">*</span>
              </span>
              <AmountField placeholder="VD: 36 (3 năm), 60 (5 năm)..." value={soThang} onChange={(so_thang) => edit({ so_thang })} />
            </label>
            <div className="form-field">
              <span>Ngày bắt đầu sử dụng</span>
              <DateInput ariaLabel={TEXT_IN_USE_FROM} value={ngaySuDung} onChange={(ngay_su_dung) => edit({ ngay_su_dung })} />
            </div>
            <label>
              <span>TK Tài sản (Nguyên giá)</span>
              <OptionSelect label="TK Tài sản (Nguyên giá)" value={tkTs} options={ASSET_ACCOUNTS} onChange={(tk_ts) => edit({ tk_ts })} />
            </label>
            <label>
              <span>TK Khấu hao lũy kế</span>
              <OptionSelect label="TK Khấu hao lũy kế" value={tkKh} options={DEPRECIATION_ACCOUNTS} onChange={(tk_kh) => edit({ tk_kh })} />
            </label>
            <label>
              <span>TK Ghi nhận chi phí</span>
              <OptionSelect label="TK Ghi nhận chi phí" value={tkChiPhi} options={EXPENSE_ACCOUNTS} onChange={(tk_chi_phi) => edit({ tk_chi_phi })} />
            </label>
          </div>
          {cost > 0 && months > 0 && (
            <p className="notice notice-info">
              Mức trích khấu hao dự tính hàng tháng: <strong>{formatMoney(cost / months)}</strong> đ / tháng (Định khoản: Nợ TK{" "}
              {tkChiPhi} / Có TK {tkKh})
            </p>
          )}
          <div className="toolbar">
            <button type="button" className="btn" onClick={() => edit({ open: false })}>
              Hủy bỏ
            </button>
            <ActionButton className="btn btn-primary" working={WORKING.saving} onAction={save}>
              <Save size={16} /> Lưu tài sản
            </ActionButton>
            {!formBlank && <DropDraftButton onDrop={drop} />}
          </div>
        </div>
      )}
      <div className="summary-cards">
        <div className="entry-grid">
          <div className="muted">Tổng số tài sản</div>
          <strong>{known(`${summary.count} tài sản`)}</strong>
        </div>
        <div className="entry-grid">
          <div className="muted">Tổng nguyên giá</div>
          <strong>{known(money(summary.tongNguyenGia))}</strong>
        </div>
        <div className="entry-grid">
          <div className="muted">Giá trị còn lại</div>
          <strong>{known(money(summary.tongConLai))}</strong>
        </div>
        <div className="entry-grid">
          <div className="muted">Mức trích KH ước tính / tháng</div>
          <strong>{known(money(summary.mucTrichThang))}</strong>
        </div>
      </div>
      <ListTable
        columns={[
          "Mã TS",
          "Tên tài sản cố định",
          { label: "Nguyên giá", num: true },
          { label: "Mức KH / tháng", num: true },
          { label: "Đã khấu hao", num: true },
          { label: "Giá trị còn lại", num: true },
          { label: "Số tháng", num: true },
          "Trạng thái",
        ]}
        actions
        rows={rows}
        failure={failure}
        empty={
          <>
            Chưa có tài sản cố định nào được khai báo. Bấm <strong>&quot;{TEXT_ADD_ASSET}&quot;</strong> để bắt đầu quản lý.
          </>
        }
        row={(r) => {
          const done = fullyDepreciated(r);
          return (
            <tr key={r.id}>
              <td>
                <strong>{r.ma_ts}</strong>
              </td>
              <td>
                {r.ten}
                {r.ngay_su_dung && <div className="muted small">Bắt đầu SD: {formatDateVN(r.ngay_su_dung)}</div>}
              </td>
              <td className="num">{formatMoney(r.nguyen_gia)}</td>
              <td className="num">{done ? "-" : formatMoney(monthlyAmount(r))}</td>
              <td className="num">{formatMoney(accumulated(r))}</td>
              <td className="num">{formatMoney(r.gia_tri_con_lai)}</td>
              <td className="num">{r.so_thang_kh}</td>
              <td>{done ? <span className="tag">Đã KH hết</span> : <span className="tag tag-green">Đang trích KH</span>}</td>
              <td>
                <DeleteButton label={`${TEXT_DELETE_ASSET} ${r.ma_ts}`} title={TEXT_DELETE_ASSET} onClick={() => remove(r)} />
              </td>
            </tr>
          );
        }}
      />
    </div>
  );
}

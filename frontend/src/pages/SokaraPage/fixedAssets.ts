// The fixed-asset tab's own arithmetic: each asset's monthly amount, accumulated depreciation and state as the page
// shows them, the summary over the list, the month being depreciated with its navigation, and the notice of a run.
// The back end's run decides what is actually booked; these figures only inform.
import type { DepreciationRun, TaiSanCoDinh } from "../../ipc/commands.generated";
import { formatMoney } from "../../shared/format";

export type AssetFigures = Pick<TaiSanCoDinh, "nguyen_gia" | "gia_tri_con_lai"> & { so_thang_kh?: number | null };

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The life in months, never below 1 (absent or 0 counts as 1). */
export function monthsOf(asset: AssetFigures): number {
  return Math.max(1, num(asset.so_thang_kh ?? 1));
}

/** Cost over life, never more than what remains. */
export function monthlyAmount(asset: AssetFigures): number {
  return Math.min(num(asset.nguyen_gia) / monthsOf(asset), num(asset.gia_tri_con_lai));
}

/** What has been depreciated so far: cost less remaining value, never below 0. */
export function accumulated(asset: AssetFigures): number {
  return Math.max(0, num(asset.nguyen_gia) - num(asset.gia_tri_con_lai));
}

export function fullyDepreciated(asset: AssetFigures): boolean {
  return num(asset.gia_tri_con_lai) <= 0;
}

export interface AssetSummary {
  count: number;
  tongNguyenGia: number;
  tongConLai: number;
  /** The monthly amounts of the assets still being depreciated. */
  mucTrichThang: number;
}

export function summarize(assets: readonly AssetFigures[]): AssetSummary {
  let tongNguyenGia = 0;
  let tongConLai = 0;
  let mucTrichThang = 0;
  for (const a of assets) {
    tongNguyenGia += num(a.nguyen_gia);
    tongConLai += num(a.gia_tri_con_lai);
    if (!fullyDepreciated(a)) mucTrichThang += monthlyAmount(a);
  }
  return { count: assets.length, tongNguyenGia, tongConLai, mucTrichThang };
}

/** A month of the calendar; `month` is 1 to 12. */
export interface Period {
  year: number;
  month: number;
}

/** The years of the year select. */
export const PERIOD_YEARS: readonly number[] = Array.from({ length: 11 }, (_, i) => 2020 + i);

export const two = (n: number): string => String(n).padStart(2, "0");

export function currentPeriod(date: Date = new Date()): Period {
  return { year: date.getFullYear(), month: date.getMonth() + 1 };
}

export function previousPeriod(p: Period): Period {
  return p.month === 1 ? { year: p.year - 1, month: 12 } : { year: p.year, month: p.month - 1 };
}

export function nextPeriod(p: Period): Period {
  return p.month === 12 ? { year: p.year + 1, month: 1 } : { year: p.year, month: p.month + 1 };
}

export const samePeriod = (a: Period, b: Period): boolean => a.year === b.year && a.month === b.month;

/** The month as the back end reads it: "YYYY-MM". */
export const periodKey = (p: Period): string => `${p.year}-${two(p.month)}`;

/** "MM/YYYY". */
export const periodLabel = (p: Period): string => `${two(p.month)}/${p.year}`;

export function lastDayOf(p: Period): number {
  return new Date(p.year, p.month, 0).getDate();
}

/** "01/MM/YYYY ➔ DD/MM/YYYY", DD the month's last day. */
export function periodRangeText(p: Period): string {
  return `01/${periodLabel(p)} ➔ ${two(lastDayOf(p))}/${periodLabel(p)}`;
}

/** The voucher number the back end gives a month's depreciation: "KH" + year + two-digit month. */
export const depreciationVoucherNumber = (p: Period): string => `KH${p.year}${two(p.month)}`;

/**
 * The notice of a successful run. The reply carries the total only: the voucher is the month's own number and the
 * count is that of the listed assets.
 */
export function depreciationNotice(p: Period, reply: DepreciationRun | null, listedAssets: number): string {
  const amount = formatMoney(num(reply?.tong_khau_hao));
  return (
    `Đã trích khấu hao kỳ Tháng ${periodLabel(p)}! Đã tạo chứng từ số ${depreciationVoucherNumber(p)} cho ` +
    `${listedAssets} TSCĐ, tổng mức trích: ${amount} đ (Nợ TK Chi phí / Có TK 214).`
  );
}

// The overview's figures as plain data: the year's statistics with their gaps filled,
// the net tax, the dossiers' progress summary and the 30-day cash forecast.
import type { HoSoThueDienTu, InvoiceStatistics } from "../../ipc/commands.generated";
import { jsonListOfTexts, lastStep } from "../ThueDienTuPage/helpers";

/** The year's invoice statistics of `thong_ke` (every number 0 when absent). */
export interface ThongKe {
  tong_hoa_don: number;
  ban_ra: number;
  mua_vao: number;
  doanh_thu: number;
  chi_phi: number;
  thue_dau_ra: number;
  thue_dau_vao: number;
}

export const EMPTY_STATS: ThongKe = {
  tong_hoa_don: 0,
  ban_ra: 0,
  mua_vao: 0,
  doanh_thu: 0,
  chi_phi: 0,
  thue_dau_ra: 0,
  thue_dau_vao: 0,
};

/** The statistics as the overview shows them: a count or amount the reply leaves out or null is 0. */
export function readStats(value: Partial<InvoiceStatistics>): ThongKe {
  return {
    tong_hoa_don: value.tong_hoa_don ?? 0,
    ban_ra: value.ban_ra ?? 0,
    mua_vao: value.mua_vao ?? 0,
    doanh_thu: value.doanh_thu ?? 0,
    chi_phi: value.chi_phi ?? 0,
    thue_dau_ra: value.thue_dau_ra ?? 0,
    thue_dau_vao: value.thue_dau_vao ?? 0,
  };
}

/** Output tax less input tax; negative when more was paid in than charged. */
export const netTax = (s: ThongKe): number => s.thue_dau_ra - s.thue_dau_vao;

/** A dossier's progress in the overview: code, step count, last step, status. */
export interface DossierProgress {
  ma_ho_so: string;
  count: number;
  title: string;
  body: string;
  status: string;
}

/** How many dossiers have progress, and the first `limit` of them in reply order. */
export function dossierProgress(rows: HoSoThueDienTu[], limit = 6): { withSteps: number; list: DossierProgress[] } {
  const list: DossierProgress[] = [];
  let withSteps = 0;
  for (const r of rows) {
    const last = lastStep(jsonListOfTexts(r.tien_trinh_json));
    if (!last) continue;
    withSteps += 1;
    if (list.length < limit) {
      list.push({ ma_ho_so: r.ma_ho_so, ...last, status: (r.trang_thai || "").trim() || (r.ten_tthc || "").trim() });
    }
  }
  return { withSteps, list };
}

/** The seven points of the 30-day cash forecast from available money A and receivables R. */
export function cashForecast(a: number, r: number): { label: string; value: number }[] {
  const rows: [string, number, number][] = [
    ["Hôm nay", 1, 0],
    ["+5 ngày", 0.95, 0],
    ["+10 ngày", 0.92, 0.2],
    ["+15 ngày", 0.88, 0.4],
    ["+20 ngày", 0.85, 0.5],
    ["+25 ngày", 0.82, 0.7],
    ["+30 ngày", 0.8, 0.8],
  ];
  return rows.map(([label, fa, fr]) => ({ label, value: fa * a + fr * r }));
}

/** Whether the forecast ends at least where it starts. */
export function forecastRises(points: { value: number }[]): boolean {
  return points.length > 0 && points[points.length - 1].value >= points[0].value;
}

const HEALTH: Record<string, string> = {
  XUAT_SAC: "🌟 Xuất Sắc",
  ON_DINH: "✅ Ổn Định",
  CANH_BAO: "⚠️ Cần Lưu Ý",
  NGUY_HIEM: "🚨 Báo Động Đỏ",
};

/** The verdict as shown: a known code's label, any other value as it comes, "Đang rà soát" when empty. */
export const healthLabel = (code: string): string => HEALTH[code] ?? (code || "Đang rà soát");

/** The line under the verdict: the reassurance only under a good verdict. */
export function healthNote(code: string): string {
  if (code === "XUAT_SAC" || code === "ON_DINH") return "Thanh khoản an toàn, dòng tiền ổn định";
  if (code === "CANH_BAO") return "Dòng tiền cần được theo dõi sát";
  if (code === "NGUY_HIEM") return "Thanh khoản dưới mức an toàn";
  return "";
}

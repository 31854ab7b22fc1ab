// The rules of the two oversight dialogs without their screens: the inspection's verdict by score, the texts of its
// Zalo alerts, the preset periods, and the service hub's deadline and token badges.
import { deadlineCountdown } from "../../shared/filingDeadline";
import { formatMoney, localDateISO } from "../../shared/format";

export type Tone = "green" | "amber" | "red" | "orange";

export interface Verdict {
  tone: Tone;
  title: string;
  explanation: string;
}

/** The verdict of a health score; no score yet reads as safe. */
export function verdictOf(score: number | null | undefined): Verdict {
  if (score === null || score === undefined || score >= 85)
    return {
      tone: "green",
      title: "Hồ sơ an toàn & Đạt chuẩn",
      explanation: "Dữ liệu kế toán và hóa đơn hợp lệ. Không phát hiện vi phạm trọng yếu đối với cơ quan thuế.",
    };
  if (score >= 60)
    return {
      tone: "amber",
      title: "Cảnh báo rủi ro mức trung bình",
      explanation: "Có một số khoản chi phí và hóa đơn cần hoàn thiện chứng từ bổ sung trước kỳ quyết toán thuế.",
    };
  return {
    tone: "red",
    title: "Rủi ro cao - Nguy cơ thanh tra phạt",
    explanation: "Cần khắc phục ngay các lỗi vi phạm nghiêm trọng bên dưới để tránh bị cơ quan thuế xử phạt 20% và truy thu thuế.",
  };
}

/** The colour of a finding's card by its level. */
export const findingTone = (mucDo: string): Tone => (mucDo === "CRITICAL" ? "red" : mucDo === "HIGH" ? "amber" : "green");

/** A finding's level in words: "Nghiêm trọng", "Cao", "Trung bình", "Thấp"; a level of another name as it is. */
export const findingLevel = (mucDo: string): string =>
  ({ CRITICAL: "Nghiêm trọng", HIGH: "Cao", MEDIUM: "Trung bình", LOW: "Thấp" })[mucDo] ?? mucDo;

export interface Alert {
  tieu_de: string;
  noi_dung: string;
  muc_do: string;
}

interface Finding {
  tieu_de: string;
  mo_ta: string;
  so_tien_anh_huong: number;
  can_cu_phap_ly: string;
  huong_dan_khac_phuc: string;
  muc_do: string;
}

/** The alert of one finding. */
export function findingAlert(f: Finding): Alert {
  return {
    tieu_de: `CẢNH BÁO THUẾ: ${f.tieu_de}`,
    noi_dung: [
      f.mo_ta,
      `• Số tiền ảnh hưởng: ${formatMoney(f.so_tien_anh_huong)} đ`,
      `• Căn cứ: ${f.can_cu_phap_ly}`,
      `• Khắc phục: ${f.huong_dan_khac_phuc}`,
    ].join("\n"),
    muc_do: f.muc_do,
  };
}

interface Inspection {
  diem_suc_khoe: number;
  muc_do_rui_ro: string;
  tong_so_loi: number;
  tong_tien_rui_ro: number;
}

/** The alert of a whole inspection; without a result the score reads 0 and the level "CANH_BAO". */
export function reportAlert(r: Inspection | null): Alert {
  const score = r?.diem_suc_khoe ?? 0;
  return {
    tieu_de: `BÁO CÁO RÀ SOÁT THUẾ (Điểm: ${score}/100)`,
    noi_dung: [
      "Kết quả rà soát hồ sơ thuế:",
      `• Điểm sức khỏe: ${score}/100 (${r?.muc_do_rui_ro ?? ""})`,
      `• Tổng số cảnh báo: ${r?.tong_so_loi ?? 0}`,
      `• Tổng tiền rủi ro: ${formatMoney(r?.tong_tien_rui_ro ?? 0)} đ`,
      "Đề nghị kế toán trưởng kiểm tra chi tiết trên phần mềm.",
    ].join("\n"),
    muc_do: r?.muc_do_rui_ro || "CANH_BAO",
  };
}

export type PresetId = "thang" | "quy" | "nam";
export const PRESETS: readonly (readonly [PresetId, string])[] = [
  ["thang", "Tháng này"],
  ["quy", "Quý này"],
  ["nam", "Năm nay"],
];

/** The range of a preset, from its first day to today (local calendar). */
export function presetRange(id: PresetId, now: Date = new Date()): { tuNgay: string; denNgay: string } {
  const y = now.getFullYear();
  const month = id === "nam" ? 0 : id === "quy" ? Math.floor(now.getMonth() / 3) * 3 : now.getMonth();
  return { tuNgay: localDateISO(new Date(y, month, 1)), denNgay: localDateISO(now) };
}

/** The first five related documents and the count of the rest. */
export function documentBadges(list: readonly string[]): { shown: string[]; rest: number } {
  return { shown: list.slice(0, 5), rest: Math.max(0, list.length - 5) };
}

export interface Badge {
  text: string;
  tone: Tone;
}

/** The countdown badge and the status of one deadline row. */
export function deadlineBadges(row: { trang_thai_nop: string; so_ngay_con_lai: number }): { countdown: Badge; status: Badge } {
  const c = deadlineCountdown(row.so_ngay_con_lai, row.trang_thai_nop);
  return { countdown: { text: c.badge, tone: c.tone }, status: { text: c.status, tone: c.statusTone } };
}

/** The token's validity badge: null when the token has no expiry date. */
export function tokenValidity(row: { so_ngay_con_lai: number | null; canh_bao_gia_han: boolean }): Badge | null {
  if (row.so_ngay_con_lai === null) return null;
  return row.canh_bao_gia_han
    ? { text: `⚠ Còn ${row.so_ngay_con_lai} ngày`, tone: "red" }
    : { text: `Còn ${row.so_ngay_con_lai} ngày`, tone: "green" };
}

/** The invoices left on a token. */
export function tokenInvoices(row: { so_hd_con_lai: number; so_hd_tong: number; canh_bao_het_hd: boolean }): Badge {
  return { text: `${row.so_hd_con_lai} / ${row.so_hd_tong} HĐ`, tone: row.canh_bao_het_hd ? "orange" : "green" };
}

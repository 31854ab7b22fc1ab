// Dossier helpers shared by the tax-portal page and the overview: the stored JSON columns of a dossier row read as
// texts, a row's fields under their Vietnamese labels, the local detail of a row, progress steps split into title and
// body, and the filing date of a row as "YYYY-MM-DD" for the date filter.
import type { HoSoThueDienTu } from "../../ipc/commands.generated";
import { isCalendarDate } from "../../shared/format";

/** A dossier's detail as the page shows it: fields in order (label → text), steps, file, where it came from. */
export interface DossierDetail {
  ma_ho_so: string;
  fields: [string, string][];
  tien_trinh: string[];
  file_path: string | null;
  source: "local" | "remote";
}

/**
 * A value as a trimmed text: texts and numbers as written. The portal also writes a step as an object such as
 * {thoi_gian, trang_thai}: its status leads as the title ("Đã nộp: 20/04/2024 08:15:00"), its other non-blank values
 * follow, joined by " · ".
 */
function asText(value: unknown): string {
  if (typeof value === "string") return value.trim();
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  if (value !== null && typeof value === "object" && !Array.isArray(value)) {
    const { trang_thai: status, ...rest } = value as Record<string, unknown>;
    const others = Object.values(rest)
      .map(asText)
      .filter((v) => v !== "")
      .join(" · ");
    const head = asText(status);
    return head && others ? `${head}: ${others}` : head || others;
  }
  return "";
}

function parse(text: string | null | undefined): unknown {
  if (!text || text.trim() === "") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** A text holding a JSON object as [key, trimmed text] pairs; null and blank values dropped; anything else: none. */
export function jsonObjectOfTexts(text: string | null | undefined): [string, string][] {
  const value = parse(text);
  if (value === null || typeof value !== "object" || Array.isArray(value)) return [];
  return Object.entries(value as Record<string, unknown>)
    .map(([k, v]) => [k, asText(v)] as [string, string])
    .filter(([, v]) => v !== "");
}

/** A text holding a JSON array as its elements' trimmed texts, blanks dropped; anything else: an empty list. */
export function jsonListOfTexts(text: string | null | undefined): string[] {
  const value = parse(text);
  if (!Array.isArray(value)) return [];
  return value.map(asText).filter((v) => v !== "");
}

/** The columns of a row under their labels, in this order, each only when not blank. */
const ROW_LABELS: readonly [string, keyof HoSoThueDienTu][] = [
  ["Mã hồ sơ", "ma_ho_so"],
  ["Tên TTHC", "ten_tthc"],
  ["Tờ khai", "to_khai"],
  ["Kỳ tính thuế", "ky_tinh_thue"],
  ["Loại tờ khai", "loai_to_khai"],
  ["Lần nộp bổ sung", "lan_nop_bo_sung"],
  ["Lần nộp", "lan_nop"],
  ["Cơ quan tiếp nhận", "co_quan_tiep_nhan"],
  ["Ngày nộp", "ngay_nop"],
  ["Trạng thái", "trang_thai"],
];

export function fieldsOfRow(row: HoSoThueDienTu): [string, string][] {
  const out: [string, string][] = [];
  for (const [label, key] of ROW_LABELS) {
    const v = row[key];
    if (typeof v === "string" && v.trim() !== "") out.push([label, v.trim()]);
  }
  return out;
}

/** The Vietnamese labels of the codes under which the portal and the stored detail name some fields. */
const FIELD_LABELS: ReadonlyMap<string, string> = new Map<string, string>([
  ...ROW_LABELS.map(([label, key]) => [key, label] as [string, string]),
  ["mst", "MST"],
  ["mst_cty", "MST"],
  ["nguoi_nop", "Người nộp"],
  ["ten_nguoi_nop_thue", "Tên người nộp thuế"],
  ["ho_so_dinh_kem", "Hồ sơ đính kèm"],
]);

/** A field's label: a known code in its Vietnamese words, any other label as it is written. */
export const fieldLabel = (key: string): string => FIELD_LABELS.get(key.trim()) ?? key;

/**
 * `over`'s entries (their codes read as labels) replace those of `base` with the same label, keeping their place;
 * new labels go last.
 */
export function mergeFields(base: [string, string][], over: [string, string][]): [string, string][] {
  const map = new Map(base);
  for (const [k, v] of over) map.set(fieldLabel(k), v);
  return [...map.entries()];
}

/** The row's detail kept on this computer, or null when it holds no more than its code. */
export function localDetailOfRow(row: HoSoThueDienTu): DossierDetail | null {
  const fields = mergeFields(fieldsOfRow(row), jsonObjectOfTexts(row.chi_tiet_json));
  const steps = jsonListOfTexts(row.tien_trinh_json);
  const file = row.file_path && row.file_path.trim() !== "" ? row.file_path : null;
  if (fields.length <= 1 && steps.length === 0 && !file) return null;
  return { ma_ho_so: row.ma_ho_so, fields, tien_trinh: steps, file_path: file, source: "local" };
}

/** One progress step as its title and body; `n` is its position from 1. */
export function stepTitleBody(step: string, n: number): { title: string; body: string } {
  const text = step.replace(/\s+/g, " ").trim().replace(/^\d+\s*[.)]\s*/, "");
  const colon = text.indexOf(":");
  if (colon >= 2 && colon <= 90) {
    return { title: text.slice(0, colon).trim(), body: text.slice(colon + 1).trim() };
  }
  const dash = / [–—-] /g;
  for (let m = dash.exec(text); m; m = dash.exec(text)) {
    if (m.index >= 3 && m.index <= 90) return { title: text.slice(0, m.index).trim(), body: text.slice(m.index + 3).trim() };
    if (m.index > 90) break;
  }
  return { title: `Bước ${n}`, body: text };
}

/** The count of steps with the title and body of the last one; null for no steps. */
export function lastStep(steps: string[]): { count: number; title: string; body: string } | null {
  if (steps.length === 0) return null;
  return { count: steps.length, ...stepTitleBody(steps[steps.length - 1], steps.length) };
}

const YMD = /^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})/;
const DMY = /^\s*(\d{1,2})[/-](\d{1,2})[/-](\d{4})/;

/** The filing date of `ngay_nop` as "YYYY-MM-DD" (year-month-day or day-month-year leading), else null. */
export function filingDate(ngayNop: string | null | undefined): string | null {
  if (!ngayNop) return null;
  const ymd = YMD.exec(ngayNop);
  const dmy = ymd ? null : DMY.exec(ngayNop);
  const [y, m, d] = ymd ? [ymd[1], ymd[2], ymd[3]] : dmy ? [dmy[3], dmy[2], dmy[1]] : [];
  if (!y) return null;
  const [year, month, day] = [Number(y), Number(m), Number(d)];
  if (!isCalendarDate(year, month, day)) return null;
  return `${year}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/** The rows whose filing date lies from `from` to `to` ("YYYY-MM-DD", inclusive); unreadable dates are hidden. */
export function rowsInWindow(rows: HoSoThueDienTu[], from: string, to: string): HoSoThueDienTu[] {
  if (!from && !to) return rows;
  return rows.filter((r) => {
    const d = filingDate(r.ngay_nop);
    return d !== null && (!from || d >= from) && (!to || d <= to);
  });
}

/** The earliest and latest readable filing dates of `rows`, or null when none can be read. */
export function filingSpan(rows: HoSoThueDienTu[]): { from: string; to: string } | null {
  const dates = rows.map((r) => filingDate(r.ngay_nop)).filter((d): d is string => d !== null).sort();
  return dates.length ? { from: dates[0], to: dates[dates.length - 1] } : null;
}

/** The last segment of a path after "/" or "\". */
export function fileNameOf(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] || path;
}

export type DetailTab = "info" | "progress" | "file";

/** The tab a detail opens on, given the tab asked for (if any). */
export function openingTab(detail: DossierDetail, asked?: DetailTab): DetailTab {
  if (asked === "progress" && detail.tien_trinh.length > 0) return "progress";
  if (asked === "file" && detail.file_path) return "file";
  if (asked === "info") return "info";
  if (detail.file_path && detail.fields.length === 0 && detail.tien_trinh.length === 0) return "file";
  return "info";
}

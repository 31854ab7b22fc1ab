// The workbook of the spreadsheet view: one read-only sheet of the invoices, column codes in row 1 and labels in
// row 2 (both frozen), invoices from row 3 with every other row shaded, numbers as numeric cells.
import type { HoaDon } from "../../ipc/commands.generated";
import { typeLabel } from "../HoaDonPage/texts";

type Chieu = "ban_ra" | "mua_vao";
type Value = string | number;

/** Code suffix, label, value and width of each of the 24 columns. */
const COLUMNS: readonly [string, string, (hd: HoaDon, i: number) => Value, number][] = [
  ["STT", "STT", (_hd, i) => i + 1, 48],
  ["LOAI_HD", "Loại hóa đơn", (hd) => typeLabel(hd.loai_hd), 100],
  ["KY_HIEU", "Ký hiệu mẫu", (hd) => hd.ky_hieu_mau ?? "", 110],
  ["KY_HIEU_HD", "Ký hiệu HĐ", (hd) => hd.ky_hieu_hd ?? "", 100],
  ["SO_HD", "Số hóa đơn", (hd) => hd.so_hd ?? "", 100],
  ["NGAY_HD", "Ngày hóa đơn", (hd) => sheetDate(hd.ngay_hd), 110],
  ["MA_CQT", "Mã CQT", (hd) => hd.ma_cqt ?? "", 120],
  ["MST_NB", "MST người bán", (hd) => hd.mst_nguoi_ban ?? "", 120],
  ["TEN_NB", "Tên người bán", (hd) => hd.ten_nguoi_ban ?? "", 220],
  ["DIA_CHI_NB", "Địa chỉ NB", (hd) => hd.dia_chi_nguoi_ban ?? "", 220],
  ["MST_NM", "MST người mua", (hd) => hd.mst_nguoi_mua ?? "", 120],
  ["TEN_NM", "Tên người mua", (hd) => hd.ten_nguoi_mua ?? "", 220],
  ["DIA_CHI_NM", "Địa chỉ NM", (hd) => hd.dia_chi_nguoi_mua ?? "", 220],
  ["TIEN_TRUOC_THUE", "Tiền trước thuế", (hd) => hd.tien_truoc_thue ?? 0, 130],
  ["THUE_SUAT", "Thuế suất", (hd) => hd.thue_suat ?? "", 90],
  ["TIEN_THUE", "Tiền thuế GTGT", (hd) => hd.tien_thue ?? 0, 130],
  ["TONG_TIEN", "Tổng tiền TT", (hd) => hd.tong_tien ?? 0, 130],
  ["DONG_TIEN", "Đồng tiền", (hd) => hd.dong_tien ?? "", 80],
  ["TY_GIA", "Tỷ giá", (hd) => hd.ty_gia ?? 0, 80],
  ["HINH_THUC_TT", "Hình thức TT", (hd) => hd.hinh_thuc_tt ?? "", 110],
  ["TRANG_THAI", "Trạng thái", (hd) => hd.trang_thai ?? "", 110],
  ["MA_HD_GOC", "Mã HĐ gốc", (hd) => hd.ma_hd_goc ?? "", 120],
  ["FILE_PDF", "File PDF", (hd) => hd.file_pdf ?? "", 200],
  ["FILE_XML", "File XML", (hd) => hd.file_xml ?? "", 200],
];

export const SHEET_LABELS = COLUMNS.map((c) => c[1]);

/** "YYYY-MM-DD…" as "DD/MM/YYYY"; anything else unchanged. */
export function sheetDate(value: string | null): string {
  if (!value) return "";
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(value.slice(0, 10));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : value;
}

export const sheetName = (chieu: Chieu) => (chieu === "ban_ra" ? "HOA_DON_BAN_RA" : "HOA_DON_MUA_VAO");

// Cell value types of the spreadsheet component: 1 text, 2 number.
const TEXT = 1;
const NUMBER = 2;

export interface SheetCell {
  v: Value;
  t: number;
  s?: string;
}

/** The workbook data in the spreadsheet component's snapshot format. */
export function buildWorkbook(chieu: Chieu, rows: readonly HoaDon[]) {
  const prefix = chieu === "ban_ra" ? "HDR" : "HDM";
  const name = sheetName(chieu);
  const cell = (v: Value, s?: string): SheetCell => ({ v, t: typeof v === "number" ? NUMBER : TEXT, ...(s ? { s } : {}) });
  const cellData: Record<number, Record<number, SheetCell>> = {
    0: Object.fromEntries(COLUMNS.map((c, i) => [i, cell(`${prefix}_${c[0]}`, "head")])),
    1: Object.fromEntries(COLUMNS.map((c, i) => [i, cell(c[1], "head")])),
  };
  rows.forEach((hd, r) => {
    const shade = r % 2 === 0 ? "shade" : undefined;
    cellData[r + 2] = Object.fromEntries(COLUMNS.map((c, i) => [i, cell(c[2](hd, r), shade)]));
  });
  return {
    id: `hoa-don-${chieu}`,
    name,
    appVersion: "1",
    locale: "viVN",
    sheetOrder: ["hoa-don-sheet"],
    styles: {
      head: { bg: { rgb: "#1E3A5F" }, cl: { rgb: "#FFFFFF" }, bl: 1, ht: 2, vt: 2 },
      shade: { bg: { rgb: "#F5F7FA" } },
    },
    sheets: {
      "hoa-don-sheet": {
        id: "hoa-don-sheet",
        name,
        rowCount: Math.max(rows.length + 2, 50),
        columnCount: COLUMNS.length,
        defaultRowHeight: 24,
        defaultColumnWidth: 100,
        freeze: { xSplit: 0, ySplit: 2, startRow: 2, startColumn: 0 },
        columnData: Object.fromEntries(COLUMNS.map((c, i) => [i, { w: c[3] }])),
        cellData,
      },
    },
  };
}

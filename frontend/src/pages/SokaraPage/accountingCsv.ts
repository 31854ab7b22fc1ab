// The two CSV files of the accounting page: the stock card of one item and the purchase or sales journal lines in the
// import layout of the desktop accounting program. UTF-8 with a byte-order mark, every line ending in a line feed.
import type { PreviewJournalLine, TheKho } from "../../ipc/commands.generated";
import { formatDateVN } from "../../shared/format";

export const CSV_BOM = "\uFEFF";
export const CSV_CONTENT_TYPE = "text/csv;charset=utf-8;";

/** A field wrapped in double quotes, inner double quotes doubled; an absent value gives two quote characters. */
export function quoted(value: string | null | undefined): string {
  return `"${(value ?? "").replace(/"/g, '""')}"`;
}

/** A number as it is, unformatted ("1234.5"); not a finite number gives "0". */
const plain = (n: number): string => (Number.isFinite(n) ? String(n) : "0");

const lines = (rows: string[]): string => CSV_BOM + rows.map((r) => `${r}\n`).join("");

export function stockCardFileName(card: Pick<TheKho, "ma_vt" | "tu_ngay" | "den_ngay">): string {
  return `TheKho_${card.ma_vt}_${card.tu_ngay}_${card.den_ngay}.csv`;
}

/**
 * The stock card: title, item and period, an empty line, the header, the opening row, one row per entry, the totals.
 * Dates read dd/mm/yyyy as the accountant reads them; amounts stay plain numbers, for the spreadsheet to add up.
 */
export function stockCardCsv(card: TheKho): string {
  const rows = [
    "THẺ KHO (SỔ CHI TIẾT VẬT TƯ HÀNG HÓA) - MẪU S10-DNN / S12-DN",
    `Mã vật tư: ${card.ma_vt} - Tên: ${card.ten_vt} - ĐVT: ${card.dvt}`,
    `Từ ngày: ${formatDateVN(card.tu_ngay)} đến ngày: ${formatDateVN(card.den_ngay)}`,
    "",
    "Ngày CT,Số CT,Loại CT,Diễn giải,Đơn giá,Nhập SL,Nhập Tiền,Xuất SL,Xuất Tiền,Tồn SL,Tồn Tiền",
    [",,Tồn đầu kỳ,,,0,0,0,0", plain(card.ton_dau_sl), plain(card.ton_dau_tien)].join(","),
    ...card.dong_the_kho.map((d) =>
      [
        formatDateVN(d.ngay_ct),
        d.so_ct,
        d.loai_ct,
        quoted(d.dien_giai),
        ...[d.don_gia, d.nhap_sl, d.nhap_tien, d.xuat_sl, d.xuat_tien, d.ton_sl, d.ton_tien].map(plain),
      ].join(","),
    ),
    [
      ",,Tổng cộng phát sinh,,",
      ...[
        card.tong_nhap_sl,
        card.tong_nhap_tien,
        card.tong_xuat_sl,
        card.tong_xuat_tien,
        card.ton_cuoi_sl,
        card.ton_cuoi_tien,
      ].map(plain),
    ].join(","),
  ];
  return lines(rows);
}

export function misaImportFileName(chieu: string, tuNgay: string, denNgay: string): string {
  return `MISA_Import_${chieu}_${tuNgay}_${denNgay}.csv`;
}

/** The journal lines in the import layout: sales vouchers "BH…", purchase vouchers "MH…". */
export function misaImportCsv(chieu: string, selected: readonly PreviewJournalLine[]): string {
  const prefix = chieu === "ban_ra" ? "BH" : "MH";
  const header =
    "Ngày hạch toán,Ngày chứng từ,Số chứng từ,Số hóa đơn,Ký hiệu HĐ,Mã đối tượng,Tên đối tượng,Diễn giải,TK Nợ,TK Có," +
    "Số tiền,TK Thuế,Tiền thuế,Tên hàng hóa";
  const rows = selected.map((l) =>
    [
      l.ngay_hd,
      l.ngay_hd,
      `${prefix}${l.so_hd}`,
      l.so_hd,
      l.ky_hieu_hd,
      quoted(l.mst_doi_tac),
      quoted(l.ten_doi_tac),
      quoted(l.dien_giai),
      l.tk_no,
      l.tk_co,
      String(Math.round(l.tien_hang)),
      l.tk_thue,
      String(Math.round(l.tien_thue)),
      quoted(l.ten_hang),
    ].join(","),
  );
  return lines([header, ...rows]);
}

/** Offers `text` as a download named `fileName` (the window saves it into the user's download folder). */
export function downloadText(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: CSV_CONTENT_TYPE }));
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

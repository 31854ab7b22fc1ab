// Every text of the sheet view.
import { formatDateRangeVN } from "../../shared/format";
import { typeLabel } from "../HoaDonPage/texts";

export const S = {
  back: "Quay lại",
  title: (chieu: string) => `Xem dạng Excel — Hóa đơn ${chieu === "mua_vao" ? "Mua vào" : "Bán ra"}`,
  /** The filters, and the count of rows once they were read (none while reading or after a failed read). */
  window: (from: string, to: string, type: string, rows: number | null) =>
    `${formatDateRangeVN(from, to)}${type ? ` · Loại ${typeLabel(type)}` : " · Tất cả loại"}${rows === null ? "" : ` · ${rows} dòng`}`,
  hint: "Bảng tính chỉ đọc; bấm Xuất Excel để lưu workbook.",
  export: "Xuất Excel",
  exported: (folder: string) => `Đã xuất Excel vào ${folder}`,
  exportFailed: "Xuất Excel thất bại hoặc không có dữ liệu.",
  saveTitle: "Lưu file Excel hóa đơn",
  loading: "Đang tải dữ liệu...",
  loadingHint: "Đang lấy hóa đơn theo bộ lọc hiện tại",
  loadFailedTitle: "Không tải được sheet",
  noCompany: "Chưa chọn công ty.",
  loadFailed: "Không tải được dữ liệu hóa đơn.",
  loadRejected: "Lỗi tải dữ liệu.",
  empty: "Không có dữ liệu",
  emptyHint: "Không có hóa đơn trong khoảng lọc đã chọn",
  sheetFailed: "Không mở được bảng tính",
} as const;

/** The folder part of a saved file's path. */
export const folderOf = (file: string): string => {
  const cut = Math.max(file.lastIndexOf("/"), file.lastIndexOf("\\"));
  return cut > 0 ? file.slice(0, cut) : file;
};

// The page keys of the frame, the sidebar's entries and which pages this build has. Imports nothing, so that the
// frame and the pages (the guide's cards lead to pages) both read it without importing each other.
export type PageKey =
  | "dashboard"
  | "ban_ra"
  | "mua_vao"
  | "ngan_hang"
  | "ke_toan"
  | "thong_bao"
  | "tro_ly_thue"
  | "thue_dien_tu"
  | "cau_hinh"
  | "huong_dan"
  | "hoa_don_sheet";

/** The ten sidebar entries, in order, with their labels. */
export const SIDEBAR_PAGES: readonly { key: PageKey; label: string }[] = [
  { key: "dashboard", label: "Tổng quan" },
  { key: "ban_ra", label: "Hóa đơn bán ra" },
  { key: "mua_vao", label: "Hóa đơn mua vào" },
  { key: "ngan_hang", label: "Sổ phụ ngân hàng" },
  { key: "ke_toan", label: "Kế toán" },
  { key: "thong_bao", label: "Thông báo" },
  { key: "tro_ly_thue", label: "Trợ lý thuế" },
  { key: "thue_dien_tu", label: "Thuế điện tử" },
  { key: "cau_hinh", label: "Cấu hình hệ thống" },
  { key: "huong_dan", label: "Hướng dẫn sử dụng" },
];


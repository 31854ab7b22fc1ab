// Every text the invoice pages show, so that tests read the same words the user reads.
export type Chieu = "ban_ra" | "mua_vao";

const dir = (chieu: Chieu) => (chieu === "ban_ra" ? "bán ra" : "mua vào");
const Dir = (chieu: Chieu) => (chieu === "ban_ra" ? "Bán ra" : "Mua vào");

export const T = {
  filterTitle: "Tìm trong dữ liệu trên máy",
  filterHint: "Chỉ lọc dữ liệu đã lưu trên máy, không gọi cổng Thuế.",
  fromDate: "Từ ngày",
  toDate: "Đến ngày",
  typeFilter: "Loại hóa đơn",
  statusFilter: "Trạng thái HĐ",
  resultFilter: "Kết quả kiểm tra",
  watchdogButton: "🛡️ Giám Sát 24/7 (Watchdog)",
  watchdogTooltip: "Lá chắn giám sát phát hiện hóa đơn mua vào bị hủy / sửa lén",
  syncButton: "Chọn khoảng đồng bộ GDT",
  sheetButton: "Xem dạng Excel",
  templateButton: "Xuất mẫu Excel",

  listTitle: (chieu: Chieu) => `Danh sách hóa đơn ${Dir(chieu)}`,
  listCount: (rows: number, total: number) => `${rows}/${total} hóa đơn`,
  loading: "Đang tải",
  updating: (chieu: Chieu) => `Đang cập nhật danh sách ${dir(chieu)}...`,
  loadingData: "Đang tải dữ liệu...",
  loadingCompany: (mst: string) => `Đang lấy hóa đơn của công ty ${mst}`,
  noData: "Chưa có dữ liệu",
  noDataHint: 'Nhấn "Chọn khoảng đồng bộ GDT" để tải hóa đơn từ cổng thuế',
  loadFailed: "Không tải được danh sách hóa đơn",
  retry: "Thử lại",
  noCompany: "Chưa chọn công ty. Hãy chọn hoặc thêm một công ty để xem hóa đơn.",
  viewButton: "Xem hóa đơn HTML / in PDF",
  pdfMark: "PDF",
  dash: "—",
  pageOf: (page: number, count: number) => `Trang ${page}/${count}`,
  pageSize: (n: number) => `${n} dòng`,
  prev: "Trước",
  next: "Sau",

  // The sync dialog.
  syncTitle: (chieu: Chieu) => `Đồng bộ hóa đơn ${dir(chieu)}`,
  syncIndependent: "Khoảng ngày này độc lập với bộ lọc tìm kiếm trên máy.",
  close: "Đóng",
  syncSection: "Khoảng ngày trên cổng GDT",
  syncOneMonth: "Bắt buộc chọn trong cùng một tháng.",
  pickFrom: "Chọn từ ngày",
  pickTo: "Chọn đến ngày",
  presetLocal: "Theo bộ lọc tìm kiếm",
  presetLocalSpans: "Bộ lọc tìm kiếm đang trải qua nhiều tháng",
  presetPrevious: "Tháng trước",
  presetThis: "Tháng này",
  syncSummary: (chieu: Chieu) => `Sẽ tải hóa đơn ${dir(chieu)}`,
  syncSummaryLine: (from: string, to: string, mst: string) => `${from} → ${to} · MST ${mst}`,
  syncing: "Đang đồng bộ...",
  cancel: "Hủy",
  stopSync: "Dừng tải",
  stoppingSync: "Đang dừng...",
  startSync: "Bắt đầu đồng bộ",

  // The sync run.
  needCompany: "Vui lòng cấu hình công ty trước khi đồng bộ!",
  badWindow: "Lỗi: Bắt buộc chọn từ ngày, đến ngày trong cùng một tháng.",
  connecting: "Đang kết nối cổng thuế GDT...",
  stageConnect: "Giai đoạn kết nối",
  savingStatus: "Đang lưu thông tin hóa đơn vào DB...",
  savingIsland: "Đang lưu hóa đơn vào dữ liệu trên máy...",
  stageSave: "Giai đoạn lưu dữ liệu",
  redirectedCreated: (ten: string, mst: string) => `Đã thêm ${ten} (MST ${mst}) — đang chuyển công ty...`,
  redirected: (ten: string, mst: string) => `Đã chuyển sang ${ten} (MST ${mst})`,
  redirectedIsland: (mst: string) => `Đã chuyển sang MST ${mst}.`,
  syncDone: (n: number) => `Đồng bộ xong! Đã tải thêm ${n} hóa đơn.`,
  syncDoneIsland: (n: number) => `Đã tải thêm ${n} hóa đơn.`,
  unknownError: "Lỗi không xác định",
  portalUnreachable: "Không kết nối được cổng GDT",
  syncError: (e: string) => `Lỗi đồng bộ: ${e}`,

  // The backfill chip.
  backfillRunning: (fetched: number, total: number) => `Đang tải chi tiết ${fetched}/${Math.max(total, fetched)}`,
  backfillPending: (n: number) => `Còn ${n} hóa đơn chưa có chi tiết`,
  backfillFailed: (n: number) => ` · lỗi ${n}`,
  backfillContinue: "Tiếp tục",
  backfillStop: "Dừng",

  // The template workbook.
  exportFolderTitle: "Chọn thư mục lưu Excel mẫu",
  exportTitle: "Xuất Excel hóa đơn",
  exportRunning: "Đang tạo workbook...",
  exportError: "Không xuất được Excel mẫu",
  exportDone: (sheets: number, lines: number, path: string) => `Đã xuất mẫu Excel (${sheets} sheet, ${lines} dòng): ${path}.`,
  exportMissing: (n: number) => ` Còn ${n} hóa đơn chưa có chi tiết.`,
  exportDoneIsland: (lines: number) => `Đã xuất ${lines} dòng.`,
  exportDoneWithNotes: (lines: number, notes: number) => `Đã xuất ${lines} dòng, có ${notes} lưu ý cần xem.`,
  exportFailed: (e: string) => `Lỗi xuất mẫu Excel: ${e}`,

  // The HTML view.
  preparing: "Đang chuẩn bị bản xem hóa đơn...",
  detailError: "Không tải được chi tiết hóa đơn",
  viewError: (e: string) => `Lỗi xem hóa đơn: ${e}`,
  previewTitle: (kyHieu: string, so: string) => `Hóa đơn HTML ${kyHieu}-${so}`,
  previewSourceLocal: "Nguồn chi tiết: Lưu trên máy · Có thể lưu thành PDF từ hộp in.",
  previewSourcePortal: "Nguồn chi tiết: GDT · Có thể lưu thành PDF từ hộp in.",
  print: "In / Lưu PDF",
  frameTitle: (so: string) => `Hóa đơn ${so}`,

  notInBuild: "Chức năng này chưa có trong phiên bản này của Sokara.",
} as const;

/** The invoice kinds by the template number the portal gives them (`khmshdon`), the code `loai_hd` holds. */
export const TYPE_OPTIONS: readonly { value: string; label: string }[] = [
  { value: "", label: "Tất cả" },
  { value: "1", label: "GTGT" },
  { value: "2", label: "Bán hàng" },
  { value: "3", label: "Bán tài sản công" },
  { value: "4", label: "Bán hàng dự trữ quốc gia" },
  { value: "5", label: "Tem, vé, thẻ" },
  { value: "6", label: "Phiếu xuất kho" },
];

/** The badge text of a stored kind: its label, or the stored text itself for a kind the table does not name. */
export const typeLabel = (loai: string | null | undefined): string => labelOf(TYPE_OPTIONS, loai ?? "") || (loai ?? "");

export const STATUS_OPTIONS: readonly { value: string; label: string }[] = [
  { value: "", label: "Tất cả" },
  { value: "1", label: "Hóa đơn mới" },
  { value: "2", label: "Hóa đơn thay thế" },
  { value: "3", label: "Hóa đơn điều chỉnh" },
  { value: "4", label: "Hóa đơn đã bị thay thế" },
  { value: "5", label: "Hóa đơn đã bị điều chỉnh" },
  { value: "6", label: "Hóa đơn đã bị hủy" },
];

export const RESULT_OPTIONS: readonly { value: string; label: string }[] = [
  { value: "", label: "Tất cả" },
  { value: "0", label: "Cục thuế đã nhận" },
  { value: "1", label: "Đang kiểm tra điều kiện cấp mã" },
  { value: "2", label: "CQT từ chối hóa đơn theo lần phát sinh" },
  { value: "3", label: "Hóa đơn đủ điều kiện cấp mã" },
  { value: "4", label: "Hóa đơn không đủ điều kiện cấp mã" },
  { value: "5", label: "Đã cấp mã hóa đơn" },
  { value: "6", label: "Cục thuế đã nhận không mã" },
  { value: "7", label: "Đã kiểm tra định kỳ HĐĐT không có mã" },
  { value: "8", label: "Cục thuế đã nhận HĐ có mã từ MTT" },
];

export const PAGE_SIZES = [10, 20, 30, 40, 50] as const;

/** The store holds labels, not codes: a filter sends the label of its code, "" for a code not in the table. */
export const labelOf = (options: readonly { value: string; label: string }[], code: string): string =>
  options.find((o) => o.value === code && code !== "")?.label ?? "";

/** The status badge colour. */
export function statusTone(status: string): "red" | "orange" | "green" {
  if (["Hóa đơn đã bị hủy", "Hóa đơn đã bị thay thế", "Hóa đơn đã bị điều chỉnh", "Bị hủy"].includes(status)) return "red";
  if (status === "Hóa đơn thay thế" || status === "Hóa đơn điều chỉnh") return "orange";
  return "green";
}

/** The type badge colour: blue for a VAT invoice, purple for a sales invoice, orange for the others. */
export const typeTone = (loai: string): "blue" | "purple" | "orange" => (loai === "1" ? "blue" : loai === "2" ? "purple" : "orange");

/** The column codes of the list (P is HDR for sales and HDM for purchases). */
export const columnPrefix = (chieu: Chieu) => (chieu === "ban_ra" ? "HDR" : "HDM");

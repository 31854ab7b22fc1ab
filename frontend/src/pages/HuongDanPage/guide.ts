// The guide's contents: its categories, its eight feature cards, and the filter by category and search text.
import type { PageKey } from "../../frame/pageKeys";

export interface GuideCategory {
  id: string;
  label: string;
}

export interface GuideItem {
  id: string;
  category: string;
  badge: string;
  target: PageKey;
  title: string;
  summary: string;
  steps: string[];
  tip: string;
}

export const GUIDE_CATEGORIES: readonly GuideCategory[] = [
  { id: "all", label: "Tất cả hướng dẫn" },
  { id: "hoa_don", label: "Hóa đơn & GDT" },
  { id: "ke_toan", label: "Nghiệp vụ Kế toán" },
  { id: "thanh_tra", label: "Thanh tra thuế ảo" },
  { id: "ngan_hang", label: "Ngân hàng & Đối soát" },
  { id: "kho_tscd", label: "Kho hàng & Giá vốn" },
  { id: "zalo_ceo", label: "CEO Radar & Zalo Bot" },
  { id: "bao_mat", label: "Bảo mật" },
];

export const GUIDE_ITEMS: readonly GuideItem[] = [
  {
    id: "gdt_sync",
    category: "hoa_don",
    badge: "Tự động hóa",
    target: "mua_vao",
    title: "Đồng bộ hóa đơn tự động từ Tổng cục Thuế (GDT)",
    summary: "Tự động mở kết nối nền đến cổng GDT, vượt Captcha bằng AI và tải toàn bộ hóa đơn XML/PDF gốc.",
    steps: [
      'Vào menu "Hóa đơn mua vào" hoặc "Hóa đơn bán ra".',
      'Bấm nút "Chọn khoảng đồng bộ GDT" rồi chọn khoảng thời gian trong một tháng (Tháng này, Tháng trước, Theo bộ lọc tìm kiếm hoặc tùy chọn ngày).',
      'Bấm "Bắt đầu đồng bộ" và chờ trong vài giây để hệ thống tải toàn bộ hóa đơn về máy.',
      "Dữ liệu chi tiết từng dòng hàng hóa và thuế suất sẽ được bóc tách tức thì.",
    ],
    tip: "Nên đồng bộ định kỳ vào đầu tuần hoặc cuối tháng để đối chiếu số liệu kịp thời.",
  },
  {
    id: "watchdog",
    category: "hoa_don",
    badge: "Bảo vệ thuế",
    target: "mua_vao",
    title: "Lá chắn hóa đơn Watchdog 24/7 (Phát hiện hủy/thay thế)",
    summary: "Tự động quét trạng thái hóa đơn mua vào trên Cục Thuế để phát hiện người bán lén hủy hoặc điều chỉnh.",
    steps: [
      'Vào "Hóa đơn mua vào" và bấm nút "Giám Sát 24/7 (Watchdog)" trên thanh lọc hóa đơn.',
      "Hệ thống rà soát toàn bộ hóa đơn mua vào đã bị hủy, bị thay thế hoặc bị điều chỉnh.",
      "Xem số tiền phạt và truy thu thuế dự kiến có thể xảy ra.",
      'Bấm "Bắn Cảnh Báo Zalo" để thông báo ngay lập tức cho kế toán trưởng và ban giám đốc.',
    ],
    tip: "Hóa đơn đã bị người bán hủy thì tuyệt đối không được kê khai khấu trừ thuế VAT đầu vào.",
  },
  {
    id: "auto_journal",
    category: "ke_toan",
    badge: "AI Hạch toán",
    target: "ke_toan",
    title: "Tự động định khoản & Sinh chứng từ kế toán",
    summary: "Áp dụng bộ quy tắc từ khóa thông minh để chuyển hàng nghìn hóa đơn thành bút toán kế toán chuẩn Thông tư 200/133.",
    steps: [
      'Truy cập phân hệ "Kế toán" ➔ chọn tab "Quy tắc hạch toán".',
      'Xem hoặc thêm mới các từ khóa tương ứng với cặp tài khoản Nợ/Có (VD: từ khóa «tiền điện» ➔ Nợ 6422 / Có 331).',
      'Tại tab "Chứng từ - Bút toán", bấm "Hạch toán thông minh" để xem và duyệt định khoản gợi ý, hoặc "Sinh từ HĐ mua vào" / "Sinh từ HĐ bán ra".',
      'Kiểm tra danh sách chứng từ đã sinh tại tab "Chứng từ - Bút toán".',
    ],
    tip: "Các hóa đơn cùng một nhà cung cấp lặp lại hàng tháng chỉ cần cấu hình từ khóa một lần duy nhất.",
  },
  {
    id: "tax_audit",
    category: "thanh_tra",
    badge: "Độc quyền",
    target: "ke_toan",
    title: "Phòng Thanh Tra Thuế Ảo (AI Tax Pre-Audit Engine)",
    summary: "Chủ động thanh tra và chấm điểm sức khỏe hồ sơ thuế theo 7 tiêu chí trọng yếu của Tổng cục Thuế.",
    steps: [
      'Bấm nút "Thanh Tra Thuế Ảo & Zalo Bot" ở đầu trang "Kế toán".',
      "Chọn kỳ rà soát: Từ ngày ➔ Đến ngày (hoặc chọn nhanh Tháng này, Quý này, Năm nay).",
      'Bấm "Quét Rà Soát" để hệ thống phân tích thanh toán không dùng tiền mặt, quỹ tiền mặt âm, lệch doanh thu và đối chiếu người bán với danh sách doanh nghiệp rủi ro cao (khi bản cài đặt có danh sách này)...',
      "Xem điểm số sức khỏe hồ sơ thuế và hướng dẫn pháp lý khắc phục cho từng lỗi vi phạm.",
      'Bấm "Gửi Báo Cáo Sang Zalo Sếp" để lãnh đạo kịp thời nắm bắt tình hình.',
    ],
    tip: "Nên chạy rà soát trước ngày 20 hàng tháng (trước hạn nộp tờ khai thuế) để không bị xử phạt.",
  },
  {
    id: "bank_reconcile",
    category: "ngan_hang",
    badge: "Tự động đối soát",
    target: "ngan_hang",
    title: "Nhập sao kê ngân hàng & Đối soát công nợ tự động",
    summary: "Nhập file Excel/CSV sao kê từ Internet Banking và tự động so khớp thanh toán với từng hóa đơn.",
    steps: [
      'Vào phân hệ "Sổ phụ ngân hàng" ➔ bấm "Import Sao kê (Excel/CSV)".',
      "Chọn ngân hàng (Vietcombank, Techcombank, BIDV, ACB...) rồi dán nội dung sao kê sao chép từ file Excel hoặc CSV của Internet Banking.",
      'Bấm "Đối soát tự động & Cấn trừ HĐ" để so khớp số hóa đơn, số tiền và tên đối tác; kết quả là gợi ý, chưa ghi sổ.',
      'Tab "Kiểm tra HĐ ≥ 20 Triệu (TT 219)" lọc ra các hóa đơn ≥ 20 triệu chưa có ủy nhiệm chi ngân hàng.',
    ],
    tip: "Hóa đơn mua vào từ 20 triệu bắt buộc phải có chứng từ thanh toán ngân hàng để được khấu trừ thuế.",
  },
  {
    id: "inventory_cost",
    category: "kho_tscd",
    badge: "Kho vận & Giá vốn",
    target: "ke_toan",
    title: "Quản lý Kho, Cảnh báo xuất âm & Tính giá vốn bình quân",
    summary: "Tự động tạo phiếu kho từ hóa đơn, ngăn ngừa xuất âm hàng hóa và trích khấu hao TSCĐ định kỳ.",
    steps: [
      'Tại phân hệ Kế toán ➔ tab "Vật tư - Hàng hóa" để theo dõi tồn kho thực tế.',
      'Bấm "Cảnh báo Xuất âm kho" để phát hiện hàng bán ra trước khi có hóa đơn mua vào.',
      'Bấm "Tính giá vốn bình quân (Nợ 632)" để tự động áp đơn giá xuất kho vào bút toán Nợ 632 / Có 156.',
      'Tại tab "TSCĐ - Khấu hao", chọn kỳ tháng/năm và bấm trích khấu hao tự động Nợ 642 / Có 214.',
    ],
    tip: "Xuất âm kho là lỗi thường gặp bị cơ quan thuế xử phạt về hành vi lập hóa đơn sai thời điểm.",
  },
  {
    id: "ceo_radar",
    category: "zalo_ceo",
    badge: "Dành cho Sếp",
    target: "dashboard",
    title: "CEO Radar & Bắn thông báo tài chính qua Zalo Bot",
    summary: "Tổng hợp tức thì bức tranh tài chính, dự trữ dòng tiền (Cash Runway) và báo cáo sáng qua Zalo Bot.",
    steps: [
      'Vào màn hình "Tổng quan" ➔ bấm nút "Chế Độ Giám Đốc (CEO Mode)".',
      "Theo dõi các chỉ số sống còn: tiền khả dụng, số ngày dự trữ dòng tiền, lợi nhuận ước tính.",
      'Bấm "Bắn Bản Tin Sáng Đến Zalo Sếp" để gửi báo cáo tóm tắt đầu ngày cho Ban Giám Đốc.',
    ],
    tip: "Zalo Bot hoạt động độc lập giúp lãnh đạo theo dõi sát sao tình hình công ty ngay trên điện thoại.",
  },
  {
    id: "security_audit",
    category: "bao_mat",
    badge: "An ninh dữ liệu",
    target: "cau_hinh",
    title: "Bảo mật Zero-Trust & Chống can thiệp dữ liệu (Hash Chain)",
    summary: "Khóa băm bảo mật liên tục ngăn chặn sửa lén số liệu ngoài phần mềm, nhật ký kiểm toán bất biến.",
    steps: [
      "Mỗi hóa đơn được băm mã hóa liên kết (Hash Chaining) với hóa đơn trước đó.",
      "Nếu ai cố tình mở database bằng công cụ ngoài để sửa số tiền hoặc xóa dòng, ứng dụng sẽ phát hiện gãy chuỗi.",
      "Bảng Audit Log được bảo vệ bằng SQLite Trigger cấm sửa/xóa hoàn toàn.",
      "Mật khẩu GDT được mã hóa tại chỗ bằng AES-256-GCM trước khi lưu xuống máy.",
    ],
    tip: "Không can thiệp hoặc sửa đổi trực tiếp file database `sokara.db` để tránh làm đứt gãy chuỗi băm.",
  },
];

/** The cards of `category` ("all" for every one) whose title, summary or badge holds `search` in any letter case. */
export function filterGuide(items: readonly GuideItem[], category: string, search: string): GuideItem[] {
  const needle = search.trim().toLocaleLowerCase("vi");
  return items.filter(
    (item) =>
      (category === "all" || item.category === category) &&
      (needle === "" || [item.title, item.summary, item.badge].some((t) => t.toLocaleLowerCase("vi").includes(needle))),
  );
}

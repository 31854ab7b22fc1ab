/*
 * Builds Zalo bot messages as JSON without sending them. Each builder formats its lines of text,
 * joins them with line breaks and hands the result to message_object, which makes the common
 * envelope. The builder then adds top-level keys of its own, so those keys differ between
 * messages. Amounts and times go through formatters shared with the delivery code, and no state is
 * kept between calls.
 */
#include "oversight/zalo_messages.h"

#include <fmt/format.h>

#include <algorithm>

#include "oversight/zalo_delivery.h"

namespace sokara::oversight {

namespace {

// The separator goes only between parts, so one part comes back unchanged and an empty list gives
// "". Empty parts still get their separators: {"a", "", "b"} joined by a line break leaves a blank
// line between a and b.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The members every message has; `data` gets the text as its `message` too.
Json message_object(const std::string& text, Json data, const char* event_name, const char* sender) {
  // Must come before data is moved into the envelope below. It also replaces a "message" key the
  // caller may have put in data.
  data["message"] = text;
  Json out = Json::object();
  out["channel"] = "zalo_bot";
  out["data"] = std::move(data);
  out["event_name"] = event_name;
  out["message"] = Json{{"text", text}};
  out["sender"] = sender;
  return out;
}

}  // namespace

Json tax_risk_alert_message(const ZaloAlertRequest& request, const Clock& clock) {
  // Levels are matched exactly; a value other than these two, including an empty one, gets the
  // loudspeaker icon rather than failing.
  const char* icon = request.muc_do == "NGUY_HIEM"  ? "\U0001F6A8"
                     : request.muc_do == "CANH_BAO" ? "\u26A0\uFE0F"
                                                    : "\U0001F4E2";
  // The two empty strings are the blank lines that set the body apart from the heading and the
  // footer.
  const std::string text =
      joined({fmt::format("{} [{}]", icon, request.tieu_de), fmt::format("Doanh nghiệp MST: {}", request.mst), "",
              request.noi_dung, "", fmt::format("⏰ Thời gian: {}", zalo_short_stamp(clock)),
              "(Hệ thống Kế toán AI tự động gửi)"},
             "\n");
  Json out = message_object(text, Json{{"mst_cty", request.mst}}, "system_alert", "Tax_Auditor_AI");
  out["mst"] = request.mst;
  out["muc_do"] = request.muc_do;
  // "admin" stands in only when no recipient was given; a recipient that is present but empty is
  // kept as it is.
  out["recipient"] = Json{{"user_id", request.nguoi_nhan_id.value_or("admin")}};
  return out;
}

Json watchdog_alert_message(const WatchdogZaloAlertRequest& request, const Clock& clock) {
  // The count shown in the text is the request's own tong_so_hd_nguy_hiem, not the length of this
  // list, so the placeholder can appear beside a count above zero.
  const std::string invoices =
      request.danh_sach_so_hd.empty() ? std::string("Không có") : joined(request.danh_sach_so_hd, ", ");
  const std::string text = joined(
      {"🚨 [LÁ CHẮN HÓA ĐƠN 24/7] CẢNH BÁO NGUY CƠ THUẾ!", fmt::format("🏢 Doanh nghiệp: MST {}", request.mst_cty),
       fmt::format("\u26A0\uFE0F Phát hiện: {} hóa đơn đầu vào BỊ HỦY / RỦI RO CAO", request.tong_so_hd_nguy_hiem),
       fmt::format("📋 Danh sách số HĐ: {}", invoices),
       fmt::format("💰 Ước tính tiền phạt & truy thu: {} VNĐ", dinh_dang_tien_vnd(request.tong_thiet_hai)),
       "💡 Khuyến nghị: Kiểm tra ngay trên phần mềm kế toán để không kê khai khấu trừ thuế VAT!",
       fmt::format("⏰ Thời điểm cảnh báo: {}", zalo_long_stamp(clock))},
      "\n");
  // data carries the loss as the request's raw value, while the text shows it formatted, so a
  // reader of the JSON needn't parse the text.
  Json out = message_object(text,
                            Json{{"mst_cty", request.mst_cty},
                                 {"so_hd_nguy_hiem", request.tong_so_hd_nguy_hiem},
                                 {"tong_thiet_hai", request.tong_thiet_hai}},
                            "watchdog_alert", "Invoice_Watchdog_247");
  out["event_type"] = "INVOICE_TAMPERED_WARNING";
  out["mst"] = request.mst_cty;
  out["timestamp"] = zalo_rfc3339_stamp(clock);
  return out;
}

std::string dong_no_top_digest(const CongNoLon& entry) {
  return fmt::format("• {}: {} VNĐ", entry.ten_doi_tuong, dinh_dang_tien_vnd(entry.so_tien));
}

std::string top_debtor_lines(const std::vector<CongNoLon>& customers) {
  if (customers.empty()) return "• Không có nợ xấu lớn";
  std::vector<std::string> lines;
  for (size_t i = 0; i < std::min<size_t>(3, customers.size()); ++i) lines.push_back(dong_no_top_digest(customers[i]));
  return joined(lines, "\n");
}

Json daily_digest_message(const CeoDigestZaloRequest& request, const RadarCeo& radar, const Clock& clock) {
  // The name, tax code and figures in the text come from radar, while mst and data.mst_cty below
  // come from request, so both arguments must describe the same company. The debtor lines enter as
  // a single part that may itself hold line breaks. "08:00" is fixed text; only the stamp after it
  // follows the clock.
  const std::string text = joined(
      {"☕ [CHỦ DOANH NGHIỆP - RADAR ĐẦU NGÀY]", fmt::format("🏢 Doanh nghiệp: {} ({})", radar.ten_cty, radar.mst_cty),
       fmt::format("💵 Tiền mặt & Ngân hàng khả dụng: {} VNĐ", dinh_dang_tien_vnd(radar.tien_kha_dung)),
       fmt::format("📈 Doanh thu ghi nhận: {} VNĐ", dinh_dang_tien_vnd(radar.doanh_thu_thang_nay)),
       fmt::format("📉 Chi phí hoạt động: {} VNĐ", dinh_dang_tien_vnd(radar.chi_phi_thang_nay)),
       fmt::format("💰 Lợi nhuận ước tính: {} VNĐ", dinh_dang_tien_vnd(radar.loi_nhuan_thang_nay)),
       fmt::format("⏳ Dự trữ dòng tiền (Runway): {} ngày", radar.runway_so_ngay),
       "\u26A0\uFE0F Top công nợ lớn cần thu hồi:", top_debtor_lines(radar.top_no_phai_thu),
       fmt::format("🎯 Đánh giá: {}", radar.danh_gia_suc_khoe), fmt::format("💡 Khuyến nghị: {}", radar.loi_khuyen_ceo),
       fmt::format("⏰ Bản tin lúc 08:00 - {}", zalo_short_stamp(clock))},
      "\n");
  Json out = message_object(text,
                            Json{{"mst_cty", request.mst_cty},
                                 {"runway_so_ngay", radar.runway_so_ngay},
                                 {"tien_kha_dung", radar.tien_kha_dung}},
                            "ceo_daily_digest", "CEO_Cashflow_Radar");
  out["event_type"] = "CEO_DAILY_DIGEST";
  out["mst"] = request.mst_cty;
  out["timestamp"] = zalo_rfc3339_stamp(clock);
  return out;
}

Json batch_report_message(const BatchZaloAlertRequest& request, const Clock& clock) {
  const std::string text = joined(
      {"🏭 [TRẠM BATCH MULTI-MST] BÁO CÁO TỰ ĐỘNG HÓA HÀNG LOẠT!",
       fmt::format("🏢 Tổng số Doanh nghiệp đã xử lý: {} MST", request.tong_mst),
       fmt::format("⚡ Bút toán chứng từ tự động sinh: {} chứng từ", request.tong_chung_tu),
       fmt::format("📦 Phiếu nhập kho đã tạo: {} phiếu", request.tong_phieu_kho),
       fmt::format("💰 Tổng giá trị giao dịch hạch toán: {} VNĐ", dinh_dang_tien_vnd(request.tong_tien)),
       "📊 Tình trạng: Hoàn tất 100% không gián đoạn", fmt::format("⏰ Hoàn thành lúc: {}", zalo_long_stamp(clock))},
      "\n");
  // The report spans many companies, so no single mst is set. The stock slip count and the total
  // amount appear only in the text, not as keys in data.
  Json out = message_object(text, Json{{"tong_chung_tu", request.tong_chung_tu}, {"tong_mst", request.tong_mst}},
                            "batch_execution_report", "Batch_Multi_MST_Center");
  out["event_type"] = "BATCH_EXECUTION_REPORT";
  out["timestamp"] = zalo_rfc3339_stamp(clock);
  return out;
}

}  // namespace sokara::oversight

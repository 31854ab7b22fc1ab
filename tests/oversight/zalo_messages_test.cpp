/*
 * Builds the four kinds of Zalo message from fixed requests and compares the text a person reads
 * and the JSON members around it. Time comes from a fake clock and a fixed time zone, so whole
 * texts can be compared. Amounts are rounded and grouped in the text, while the data member keeps
 * the raw numbers.
 */
#include "oversight/zalo_messages.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <string>

#include "support/env_guard.h"

namespace sokara::oversight {
namespace {

using namespace std::chrono_literals;

// 2025-03-05 08:07:09 at UTC+7.
class ZaloMessages : public ::testing::Test {
 protected:
  ZaloMessages() : tz_("TZ", "ICT-7") { ::tzset(); }
  ~ZaloMessages() override { ::tzset(); }
  testing::EnvGuard tz_;
  FakeClock clock_{std::chrono::sys_days(std::chrono::year{2025} / 3 / 5) + 1h + 7min + 9s};
};

TEST_F(ZaloMessages, TaxRiskAlertFramesTheBodyWithTheIconOfItsLevel) {
  ZaloAlertRequest request{.mst = "0101", .tieu_de = "Rủi ro", .noi_dung = "", .muc_do = "CANH_BAO"};
  Json object = tax_risk_alert_message(request, clock_);
  // The empty noi_dung still keeps its place between the blank lines, which is why four line
  // breaks stand in a row.
  const std::string text =
      "\u26A0\uFE0F [Rủi ro]\nDoanh nghiệp MST: 0101\n\n\n\n⏰ Thời gian: 05/03/2025 08:07\n(Hệ thống Kế toán AI tự "
      "động gửi)";
  EXPECT_EQ(write_json(object),
            R"({"channel":"zalo_bot","data":{"message":)" + Json(text).dump() +
                R"(,"mst_cty":"0101"},"event_name":"system_alert","message":{"text":)" + Json(text).dump() +
                R"(},"mst":"0101","muc_do":"CANH_BAO","recipient":{"user_id":"admin"},"sender":"Tax_Auditor_AI"})");

  // The level is matched exactly: with the trailing space it is unknown and gets the general
  // loudspeaker icon, and without it the siren.
  request.muc_do = "NGUY_HIEM ";
  // An empty recipient is kept as given; only one that was never set, as in the first message,
  // becomes "admin".
  request.nguoi_nhan_id = "";
  object = tax_risk_alert_message(request, clock_);
  EXPECT_TRUE(object["message"]["text"].get<std::string>().starts_with("\U0001F4E2 [Rủi ro]"));
  EXPECT_EQ(object["recipient"]["user_id"], "");
  request.muc_do = "NGUY_HIEM";
  EXPECT_TRUE(tax_risk_alert_message(request, clock_)["message"]["text"].get<std::string>().starts_with("\U0001F6A8 "));
}

TEST_F(ZaloMessages, WatchdogAlertListsTheInvoicesAndThePenalty) {
  WatchdogZaloAlertRequest request{
      .mst_cty = "0101", .tong_so_hd_nguy_hiem = 2, .tong_thiet_hai = 12345678.9, .danh_sach_so_hd = {"12", "15"}};
  // 12345678.9 appears as 12.345.679 in the text but goes out unrounded as tong_thiet_hai in data,
  // which the search in the written JSON checks.
  const Json object = watchdog_alert_message(request, clock_);
  EXPECT_EQ(object["message"]["text"],
            "🚨 [LÁ CHẮN HÓA ĐƠN 24/7] CẢNH BÁO NGUY CƠ THUẾ!\n🏢 Doanh nghiệp: MST 0101\n"
            "\u26A0\uFE0F Phát hiện: 2 hóa đơn đầu vào BỊ HỦY / RỦI RO CAO\n📋 Danh sách số HĐ: 12, 15\n"
            "💰 Ước tính tiền phạt & truy thu: 12.345.679 VNĐ\n"
            "💡 Khuyến nghị: Kiểm tra ngay trên phần mềm kế toán để không kê khai khấu trừ thuế VAT!\n"
            "⏰ Thời điểm cảnh báo: 05/03/2025 08:07:09");
  const std::string json = write_json(object);
  EXPECT_NE(
      json.find(R"("mst_cty":"0101","so_hd_nguy_hiem":2,"tong_thiet_hai":12345678.9},"event_name":"watchdog_alert",)"
                R"("event_type":"INVOICE_TAMPERED_WARNING","message":)"),
      std::string::npos)
      << json;
  // Members are written in key order, so timestamp comes last and the closing brace can be part of
  // the searched piece. This stamp carries the offset, unlike the one in the text.
  EXPECT_NE(json.find(R"("mst":"0101","sender":"Invoice_Watchdog_247","timestamp":"2025-03-05T08:07:09+07:00"})"),
            std::string::npos)
      << json;
  request.danh_sach_so_hd.clear();
  EXPECT_NE(watchdog_alert_message(request, clock_)["message"]["text"].get<std::string>().find(
                "📋 Danh sách số HĐ: Không có\n"),
            std::string::npos);
}

TEST_F(ZaloMessages, DailyDigestNamesAtMostThreeDebtors) {
  RadarCeo radar{.mst_cty = "0101",
                 .ten_cty = "Cty A",
                 .tien_kha_dung = 3000000,
                 .doanh_thu_thang_nay = 0,
                 .chi_phi_thang_nay = 1500000,
                 .loi_nhuan_thang_nay = -1500000,
                 .runway_so_ngay = 60,
                 .danh_gia_suc_khoe = "ON_DINH",
                 .loi_khuyen_ceo = "Lời khuyên"};
  // Amounts rise from 1000 to 5000, so the expected KH1, KH2 and KH3 show that the first three are
  // taken in the order given. The list is not sorted by size; a caller that wants the largest
  // debtors must pass them first.
  for (int i = 1; i <= 5; ++i) {
    radar.top_no_phai_thu.push_back(CongNoLon{.ten_doi_tuong = "KH" + std::to_string(i), .so_tien = 1000.0 * i});
  }
  const Json object = daily_digest_message(CeoDigestZaloRequest{.mst_cty = "0101"}, radar, clock_);
  // The 08:00 in the last line is fixed wording; the stamp after it is what the clock gives.
  EXPECT_EQ(object["message"]["text"],
            "☕ [CHỦ DOANH NGHIỆP - RADAR ĐẦU NGÀY]\n🏢 Doanh nghiệp: Cty A (0101)\n"
            "💵 Tiền mặt & Ngân hàng khả dụng: 3.000.000 VNĐ\n📈 Doanh thu ghi nhận: 0 VNĐ\n"
            "📉 Chi phí hoạt động: 1.500.000 VNĐ\n💰 Lợi nhuận ước tính: -1.500.000 VNĐ\n"
            "⏳ Dự trữ dòng tiền (Runway): 60 ngày\n\u26A0\uFE0F Top công nợ lớn cần thu hồi:\n"
            "• KH1: 1.000 VNĐ\n• KH2: 2.000 VNĐ\n• KH3: 3.000 VNĐ\n🎯 Đánh giá: ON_DINH\n💡 Khuyến nghị: Lời khuyên\n"
            "⏰ Bản tin lúc 08:00 - 05/03/2025 08:07");
  EXPECT_EQ(object["data"]["runway_so_ngay"], 60);
  EXPECT_EQ(object["event_type"], "CEO_DAILY_DIGEST");
  EXPECT_EQ(object["sender"], "CEO_Cashflow_Radar");
  // With no debtors a line saying so takes the place of the list, so the heading above it is never
  // left bare.
  EXPECT_EQ(top_debtor_lines({}), "• Không có nợ xấu lớn");
}

TEST_F(ZaloMessages, BatchReportHasNoCompanyMember) {
  const Json object = batch_report_message(
      BatchZaloAlertRequest{.tong_mst = 0, .tong_chung_tu = 0, .tong_phieu_kho = 0, .tong_tien = 1000000000}, clock_);
  EXPECT_EQ(object["message"]["text"],
            "🏭 [TRẠM BATCH MULTI-MST] BÁO CÁO TỰ ĐỘNG HÓA HÀNG LOẠT!\n🏢 Tổng số Doanh nghiệp đã xử lý: 0 MST\n"
            "⚡ Bút toán chứng từ tự động sinh: 0 chứng từ\n📦 Phiếu nhập kho đã tạo: 0 phiếu\n"
            "💰 Tổng giá trị giao dịch hạch toán: 1.000.000.000 VNĐ\n📊 Tình trạng: Hoàn tất 100% không gián đoạn\n"
            "⏰ Hoàn thành lúc: 05/03/2025 08:07:09");
  // The report covers many companies, so the mst member is left out altogether rather than written
  // empty or null.
  EXPECT_FALSE(object.contains("mst"));
  EXPECT_EQ(object["data"].size(), 3u);
  EXPECT_EQ(object["event_name"], "batch_execution_report");
}

}  // namespace
}  // namespace sokara::oversight

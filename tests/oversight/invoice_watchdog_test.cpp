/*
 * Runs the watchdog command over seeded invoices and checks how it sorts purchases into safe,
 * warning and dangerous, and what it adds up for the dangerous ones. The invoices go through the
 * store and the seller list comes from the fixture's resource folder, so command, query and
 * classification are tested together. One test pins the whole reply as text, the others read
 * single fields of the decoded data.
 */
#include "oversight/invoice_watchdog.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "oversight_fixture.h"

namespace sokara::testing {
namespace {

class InvoiceWatchdogTest : public OversightTest {
 protected:
  // Gives the data part of a reply. Without arguments it scans the fixture's default company with
  // no limit on the dates.
  Json scan(Json args = Json{{"mstCty", "0101000000"}}) { return data("watchdog_quet_trang_thai_hoa_don", args); }
};

TEST_F(InvoiceWatchdogTest, ACancelledPurchaseFromAListedSellerIsReportedOnceWithItsPenalty) {
  // Two reasons for danger meet here, the cancelled status and the listed seller. The status
  // decides the kind, DA_BI_HUY, and the invoice is counted once. The expected loss of 3,000,000
  // equals the tax of 1,000,000 plus 20 % of the 10,000,000 before tax.
  const int64_t id = add(Invoice{.ky_hieu_hd = "C24TAB",
                                 .so_hd = "77",
                                 .ngay_hd = "2024-05-02",
                                 .mst_nguoi_ban = kListedSeller,
                                 .ten_nguoi_ban = "Cty Ma",
                                 .tien_truoc_thue = 10'000'000,
                                 .tien_thue = 1'000'000,
                                 .tong_tien = 11'000'000,
                                 .trang_thai = "Hóa đơn đã bị hủy"});
  const std::string reply = call("watchdog_quet_trang_thai_hoa_don", Json{{"mstCty", "0101000000"}});
  // The whole reply has to match, so key order, number form (1000000.0) and the null fields are
  // fixed too. Only the time of the scan is left open as a pattern; the id is the one the insert
  // returned.
  const std::regex shape(
      R"(\{"success":true,"data":\{"mst_cty":"0101000000","thoi_diem_quet":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d",)"
      R"("tong_so_hoa_don_mua":1,"so_hd_an_toan":0,"so_hd_nguy_hiem":1,"so_hd_canh_bao":0,)"
      R"("tong_tien_thue_rui_ro":1000000\.0,"tong_thiet_hai_du_kien":3000000\.0,"danh_sach_rui_ro":\[\{"id":)" +
      std::to_string(id) +
      R"(,"so_hd":"77","ky_hieu":"C24TAB","ngay_hd":"2024-05-02","mst_nguoi_ban":"0109999991",)"
      R"("ten_nguoi_ban":"Cty Ma","tong_tien":11000000\.0,"tien_thue":1000000\.0,)"
      R"("trang_thai_gdt":"Hóa đơn đã bị hủy","muc_do_rui_ro":"NGUY_HIEM","loai_vi_pham":"DA_BI_HUY",)"
      R"("mo_ta_chi_tiet":"Hóa đơn đã bị bên bán HỦY BỎ trên hệ thống Thuế\. Nếu đã kê khai sẽ bị loại thuế VAT và )"
      R"(truy thu thuế TNDN kèm phạt 20%\.","tien_phat_du_kien":3000000\.0\}\]\},"error":null,"message":null\})");
  EXPECT_TRUE(std::regex_match(reply, shape)) << reply;
}

TEST_F(InvoiceWatchdogTest, CountsEveryDatedPurchaseOfThePeriodNewestFirst) {
  add(Invoice{.so_hd = "1", .ngay_hd = "2024-01-10", .tien_thue = 50, .trang_thai = "Hóa đơn mới"});
  add(Invoice{.so_hd = "2", .ngay_hd = "2024-03-10", .tien_thue = 70, .trang_thai = "Hóa đơn đã bị thay thế"});
  add(Invoice{.so_hd = "3",
              .ngay_hd = "2024-02-10",
              .mst_nguoi_ban = kOtherListedSeller,
              .tien_truoc_thue = 100,
              .tien_thue = 10,
              .trang_thai = "Hóa đơn mới"});
  // A bare status code is understood as well as the wording: "5" is reported below as
  // BI_DIEU_CHINH.
  add(Invoice{.so_hd = "4", .ngay_hd = "2024-02-20", .trang_thai = "5"});
  add(Invoice{.so_hd = "5", .ngay_hd = std::nullopt, .trang_thai = "Hóa đơn đã bị hủy"});
  add(Invoice{.chieu = "ban_ra", .so_hd = "6", .ngay_hd = "2024-02-01", .trang_thai = "Hóa đơn đã bị hủy"});
  add(Invoice{.so_hd = "7", .ngay_hd = "2024-02-01", .trang_thai = "Hóa đơn đã bị hủy", .mst_cty = "0202000000"});

  Json result = scan();
  // Invoices 1 to 4 count. Number 5 has no date, 6 is a sale and 7 belongs to another company, so
  // their cancelled status does not matter.
  EXPECT_EQ(result["tong_so_hoa_don_mua"], 4);
  EXPECT_EQ(result["so_hd_an_toan"], 1);
  EXPECT_EQ(result["so_hd_nguy_hiem"], 1);
  EXPECT_EQ(result["so_hd_canh_bao"], 2);
  // Only the dangerous invoice 3 adds to the sums: the tax of 10, and a loss of 30, which equals
  // 10 plus 20 % of 100. The tax of 70 on the replaced invoice 2 is a warning and stays out.
  EXPECT_EQ(result["tong_tien_thue_rui_ro"], 10.0);
  EXPECT_EQ(result["tong_thiet_hai_du_kien"], 30.0);
  // Joins number and kind to check both at once; the safe invoice 1 must not appear in the list.
  std::string order;
  for (const Json& r : result["danh_sach_rui_ro"])
    order += r["so_hd"].get<std::string>() + r["loai_vi_pham"].get<std::string>() + " ";
  EXPECT_EQ(order, "2BI_THAY_THE 4BI_DIEU_CHINH 3MST_RUI_RO ");

  // Both ends of the period are inclusive: invoice 3 is dated on the first day and invoice 4 on
  // the last.
  result = scan(Json{{"mstCty", "0101000000"}, {"tuNgay", "2024-02-10"}, {"denNgay", "2024-02-20"}});
  EXPECT_EQ(result["tong_so_hoa_don_mua"], 2);
  EXPECT_EQ(result["danh_sach_rui_ro"].size(), 2u);

  // A start without an end is accepted. With nothing found the list is an empty array, not null,
  // and the sums are 0.0.
  result = scan(Json{{"mstCty", "0101000000"}, {"tuNgay", "2025-01-01"}});
  EXPECT_EQ(result["tong_so_hoa_don_mua"], 0);
  EXPECT_EQ(result["tong_thiet_hai_du_kien"], 0.0);
  EXPECT_EQ(result["danh_sach_rui_ro"], Json::array());
}

TEST_F(InvoiceWatchdogTest, AFailedReadNamesThePurchaseQuery) {
  // Renaming the table makes the query fail while the rest of the store goes on working, which
  // shows that the error names the read that failed.
  exec("ALTER TABLE hoa_don RENAME TO hoa_don_cu");
  EXPECT_EQ(call("watchdog_quet_trang_thai_hoa_don", Json{{"mstCty", "0101000000"}}),
            "rejected: Lỗi truy vấn hóa đơn mua vào: Cơ sở dữ liệu thiếu bảng hoa_don (no such table: hoa_don)");
}

}  // namespace
}  // namespace sokara::testing

// The negative-stock check: sales lines against the stock before the sale's day (every kind of movement, as the
// stock card counts it) and the receipts of that day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory_fixture.h"
#include "item_code/item_code.h"

namespace sokara::testing {
namespace {

class NegativeStockTest : public InventoryTest {
 protected:
  Json check(Json args = Json{{"mst", kMst}}) { return data("ke_toan_check_xuat_am_kho", args); }

  // "so_hd ma_vt sl_xuat/sl_ton_hien_co" of each finding.
  static std::vector<std::string> brief(const Json& findings) {
    std::vector<std::string> out;
    for (const Json& f : findings) {
      out.push_back(f["so_hd_ban"].get<std::string>() + " " + f["ma_vt"].get<std::string>() + " " +
                    f["sl_xuat"].dump() + "/" + f["sl_ton_hien_co"].dump());
    }
    return out;
  }
};

TEST_F(NegativeStockTest, ReportsSalesBeyondTheStockOnHandWithAdvice) {
  invoice("1", "2024-03-01", line_rows({{.ten = "Giấy A4", .sluong = 2, .dgia = 100}}));
  sync();
  invoice("0000050", "2024-03-05",
          line_rows({{.ten = " Giấy A4 ", .sluong = 5, .dvtinh = "Ram"}, {.ten = "Bàn làm việc gỗ", .sluong = 1.5}}),
          "ban_ra", "C24TBB");
  EXPECT_EQ(
      call("ke_toan_check_xuat_am_kho", Json{{"mst", kMst}}),
      R"({"success":true,"data":[)"
      R"({"ma_vt":"GA-8624","ten_hang":"Giấy A4","dvt":"Ram","ngay_xuat":"2024-03-05","so_hd_ban":"0000050",)"
      R"("ky_hieu_hd":"C24TBB","sl_xuat":5.0,"sl_ton_hien_co":2.0,"sl_thieu_hut":3.0,)"
      R"("khuyen_nghi":"Tồn kho chỉ còn 2 Ram, thiếu 3 Ram. Cần bổ sung thêm hóa đơn nhập trước ngày 05/03/2024"},)"
      R"({"ma_vt":"BLV-7191","ten_hang":"Bàn làm việc gỗ","dvt":"Cái","ngay_xuat":"2024-03-05",)"
      R"("so_hd_ban":"0000050","ky_hieu_hd":"C24TBB","sl_xuat":1.5,"sl_ton_hien_co":0.0,"sl_thieu_hut":1.5,)"
      R"("khuyen_nghi":"Tồn kho = 0. Mặt hàng này chưa có hóa đơn đầu vào trước ngày lập 05/03/2024. Cần bổ sung)"
      R"( ngay hóa đơn mua để tránh bị phạt bán hàng trôi nổi!"}],"error":null,"message":null})");
}

TEST_F(NegativeStockTest, WhichReceiptsAndIssuesCountAtTheSaleDate) {
  invoice("P1", "2024-03-10", line_rows({{.ten = "Bút bi", .sluong = 15, .dgia = 1}}));
  sync();
  movement("PX", "PX1", "2024-03-12", "BB-9534", 20, 20);
  // Sales do not consume stock: two sales of 10 against 15 both pass; on the receipt's own day it counts.
  invoice("S1", "2024-03-10", line_rows({{.ten = "Bút bi", .sluong = 10}}), "ban_ra");
  invoice("S2", "2024-03-11", portal_object({{.ten = "Bút bi", .sluong = 10}}), "ban_ra");
  // The day before the receipt there is nothing; an issue of the sale's own day does not count yet.
  invoice("S3", "2024-03-09", line_rows({{.ten = "Bút bi", .sluong = 1}}), "ban_ra");
  invoice("S4", "2024-03-12", line_rows({{.ten = "Bút bi", .sluong = 15}, {.ten = "Bút bi", .sluong = 16}}), "ban_ra");
  // An issue beyond the stock leaves nothing, never less: the check reads the stock the card shows.
  invoice("S5", "2024-03-13", line_rows({{.ten = "Bút bi", .sluong = 1}}), "ban_ra");
  // Lines without a positive quantity or a name, other spellings and unreadable details are passed over.
  invoice("S6", "2024-03-14", line_rows({{.ten = "Bút bi"}, {.ten = "Bút bi", .sluong = -2}, {.sluong = 3}}), "ban_ra");
  invoice("S7", "2024-03-14", line_rows({{.ten = "bút  bi", .sluong = 1}}), "ban_ra");
  invoice("S8", "2024-03-14", "[{\"thhdvu\":", "ban_ra");

  const Json got = check();
  EXPECT_EQ(brief(got), (std::vector<std::string>{"S3 BB-9534 1.0/0.0", "S4 BB-9534 16.0/15.0", "S5 BB-9534 1.0/0.0",
                                                  "S7 " + item_code::sinh_ma_vat_tu("bút  bi") + " 1.0/0.0"}));
  EXPECT_EQ(got[2]["sl_thieu_hut"], 1.0);
  EXPECT_EQ(got[2]["khuyen_nghi"].get<std::string>().rfind("Tồn kho = 0.", 0), 0u);

  EXPECT_EQ(brief(check(Json{{"mst", kMst}, {"tuNgay", "2024-03-12"}, {"denNgay", "2024-03-12"}})),
            std::vector<std::string>{"S4 BB-9534 16.0/15.0"});
}

TEST_F(NegativeStockTest, AnEarlierPeriodsCostVoucherHasTakenItsUnits) {
  invoice("P1", "2024-03-01", line_rows({{.ten = "Bút bi", .sluong = 10, .dgia = 1}}));
  sync();
  movement("PKT", "GV20240331", "2024-03-31", "BB-9534", 6, 6);
  // On the voucher's own day its issue is that day's sales' issue; from the next day the 6 units are gone.
  invoice("S1", "2024-03-31", line_rows({{.ten = "Bút bi", .sluong = 10}}), "ban_ra");
  invoice("S2", "2024-04-02", line_rows({{.ten = "Bút bi", .sluong = 5}}), "ban_ra");
  EXPECT_EQ(brief(check()), std::vector<std::string>{"S2 BB-9534 5.0/4.0"});
}

TEST_F(NegativeStockTest, UndatedSalesCountOnlyWithoutBounds) {
  invoice("S1", std::nullopt, line_rows({{.ten = "Bút bi", .sluong = 1}}), "ban_ra");
  EXPECT_EQ(brief(check()), std::vector<std::string>{"S1 BB-9534 1.0/0.0"});
  EXPECT_EQ(check(Json{{"mst", kMst}, {"tuNgay", "2000-01-01"}}), Json::array());
}

TEST_F(NegativeStockTest, AFailedStockReadIsAnErrorNeverAShortage) {
  invoice("S1", "2024-03-10", line_rows({{.ten = "Bút bi", .sluong = 1}}), "ban_ra");
  exec("ALTER TABLE vat_tu_hang_hoa RENAME TO vat_tu_cu");
  EXPECT_EQ(call("ke_toan_check_xuat_am_kho", Json{{"mst", kMst}}),
            "rejected: Cơ sở dữ liệu thiếu bảng vat_tu_hang_hoa (no such table: vat_tu_hang_hoa)");
}

}  // namespace
}  // namespace sokara::testing

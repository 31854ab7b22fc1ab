// The stock card: the opening balance is the stock before the range (every kind of movement counts, as inside it),
// movements of every kind in the range with a running balance that never goes below 0, totals, the default range and
// the missing-item envelope.
#include "inventory/stock_card.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "inventory_fixture.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

// Builds stock history from synced purchase invoices and hand-made vouchers, then checks the card
// computed from it. Receipts have to be synced before movements name an item code, since the sync
// is what creates the item. Most tests go through the command, while the one on default dates
// calls the function directly to control the clock. Missing items come back as an unsuccessful
// reply, whereas a database failure rejects the call.
class StockCardTest : public InventoryTest {
 protected:
  Json card(const std::string& ma_vt, const std::string& tu, const std::string& den) {
    return data("ke_toan_the_kho", Json{{"mst", kMst}, {"maVt", ma_vt}, {"tuNgay", tu}, {"denNgay", den}});
  }
};

// Opening stock is 10 - 4 - 2 = 4 units, worth 1000 - 400 - 150 = 450. The March receipt of 5 at
// 120 brings it to 9 units and 1050.
TEST_F(StockCardTest, OpeningMovementsRunningBalanceAndTotals) {
  invoice("1", "2024-02-10", line_rows({{.ten = "Giấy A4", .sluong = 10, .dgia = 100, .dvtinh = "Ram"}}));
  invoice("2", "2024-03-05", line_rows({{.ten = "Giấy A4", .sluong = 5, .dgia = 120, .dvtinh = "Ram"}}));
  sync();
  movement("PX", "PX1", "2024-02-20", "GA-8624", 4, 400);
  // A cost-of-goods voucher lowers the stock before the range as it does inside it.
  movement("PKT", "GV20240229", "2024-02-29", "GA-8624", 2, 150);
  // Issues 20 with 9 on hand: the quantity stops at 0, but the value still drops by the full 500,
  // from 1050 to 550. The total issued keeps all 20, so opening plus receipts minus issues does
  // not give the closing quantity.
  movement("PKT", "GV20240310", "2024-03-10", "GA-8624", 20, 500);
  // Kinds are compared exactly: a lower-case "pn" is an issue.
  movement("pn", "pn1", "2024-03-10", "GA-8624", 1, 1);
  // Dated one day after the range, so it must appear neither in the rows nor in the totals.
  movement("PX", "PX9", "2024-04-01", "GA-8624", 1, 1);

  EXPECT_EQ(
      call("ke_toan_the_kho",
           Json{{"mst", kMst}, {"maVt", "GA-8624"}, {"tuNgay", "2024-03-01"}, {"denNgay", "2024-03-31"}}),
      R"({"success":true,"data":{"ma_vt":"GA-8624","ten_vt":"Giấy A4","dvt":"Ram","tk_kho":"156",)"
      R"("pp_gia_von":"BQ","tu_ngay":"2024-03-01","den_ngay":"2024-03-31","ton_dau_sl":4.0,"ton_dau_tien":450.0,)"
      R"("dong_the_kho":[)"
      R"j({"ngay_ct":"2024-03-05","so_ct":"PN2","loai_ct":"PN","dien_giai":"Nhập kho: Giấy A4 (SL: 5, ĐG: 120)",)j"
      R"("don_gia":120.0,"nhap_sl":5.0,"nhap_tien":600.0,"xuat_sl":0.0,"xuat_tien":0.0,"ton_sl":9.0,)"
      R"("ton_tien":1050.0},)"
      R"({"ngay_ct":"2024-03-10","so_ct":"GV20240310","loai_ct":"PKT","dien_giai":"Chứng từ","don_gia":25.0,)"
      R"("nhap_sl":0.0,"nhap_tien":0.0,"xuat_sl":20.0,"xuat_tien":500.0,"ton_sl":0.0,"ton_tien":550.0},)"
      R"({"ngay_ct":"2024-03-10","so_ct":"pn1","loai_ct":"pn","dien_giai":"Chứng từ","don_gia":1.0,)"
      R"("nhap_sl":0.0,"nhap_tien":0.0,"xuat_sl":1.0,"xuat_tien":1.0,"ton_sl":0.0,"ton_tien":549.0}],)"
      R"("tong_nhap_sl":5.0,"tong_nhap_tien":600.0,"tong_xuat_sl":21.0,"tong_xuat_tien":501.0,)"
      R"("ton_cuoi_sl":0.0,"ton_cuoi_tien":549.0},"error":null,"message":null})");
}

// Missing unit, account and costing method are answered with "Cái", "156" and "BQ".
TEST_F(StockCardTest, AnItemWithoutMovementsAndStoredDefaults) {
  exec(
      "INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten, dvt, tk_kho) VALUES ('0101000000', 'VT01', 'Bàn', NULL, "
      "NULL)");
  // The range runs backwards on purpose; it gives an empty card and no error.
  const Json got = card("VT01", "2024-03-31", "2024-03-01");
  EXPECT_EQ(got["dvt"], "Cái");
  EXPECT_EQ(got["tk_kho"], "156");
  EXPECT_EQ(got["pp_gia_von"], "BQ");
  EXPECT_EQ(got["dong_the_kho"], Json::array());
  EXPECT_EQ(got["ton_cuoi_sl"], 0.0);
  EXPECT_EQ(got["tong_xuat_tien"], 0.0);
}

// Code lookup neither folds case nor trims spaces, and it is limited to the given company.
TEST_F(StockCardTest, CodesAreMatchedExactlyAndInactiveItemsAreFound) {
  exec("INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten, active) VALUES ('0101000000', 'VT01', 'Bàn', 0)");
  EXPECT_EQ(card("VT01", "2024-01-01", "2024-12-31")["ten_vt"], "Bàn");
  for (const char* code : {"vt01", " VT01", "VT02"}) {
    // Uses the raw reply, because a missing item is an answer with success false and not a
    // rejected call.
    EXPECT_EQ(call("ke_toan_the_kho", Json{{"mst", kMst}, {"maVt", code}}),
              std::string(R"({"success":false,"data":null,"error":"Không tìm thấy vật tư có mã: )") + code +
                  R"(","message":null})");
  }
  EXPECT_EQ(call("ke_toan_the_kho", Json{{"mst", "0202000000"}, {"maVt", "VT01"}}),
            R"({"success":false,"data":null,"error":"Không tìm thấy vật tư có mã: VT01","message":null})");
}

TEST_F(StockCardTest, TheRangeDefaultsToThisMonthUntilToday) {
  exec("INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten) VALUES ('0101000000', 'VT01', 'Bàn')");
  // Fixes the time at noon UTC on 9 February 2024, so the expected dates do not depend on the day
  // the test runs.
  const FakeClock clock(std::chrono::sys_days(std::chrono::year{2024} / 2 / 9) + std::chrono::hours(12));
  auto reply = inventory::ke_toan_the_kho(*state->db, kMst, "VT01", std::nullopt, std::nullopt, clock);
  ASSERT_OK(reply);
  EXPECT_EQ(reply->data["tu_ngay"], "2024-02-01");
  EXPECT_EQ(reply->data["den_ngay"], "2024-02-09");
  // Just the start date is passed, which shows that each bound takes its default separately.
  reply = inventory::ke_toan_the_kho(*state->db, kMst, "VT01", std::string(), std::nullopt, clock);
  ASSERT_OK(reply);
  EXPECT_EQ(reply->data["tu_ngay"], "") << "a date passed is used as it is";
}

TEST_F(StockCardTest, AFailedStockReadIsAnErrorNotAnEmptyStock) {
  // The item has to exist, so that the card cannot end at the missing-item answer before it reads
  // the renamed voucher table.
  exec("INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten) VALUES ('0101000000', 'VT01', 'Bàn')");
  exec("ALTER TABLE chung_tu RENAME TO chung_tu_cu");
  EXPECT_EQ(call("ke_toan_the_kho", Json{{"mst", kMst}, {"maVt", "VT01"}}),
            "rejected: Cơ sở dữ liệu thiếu bảng chung_tu (no such table: chung_tu)");
}

}  // namespace
}  // namespace sokara::testing

/*
 * Checks the quarterly tax filing dashboard in two layers: the date and level rules are called
 * directly with fixed values, then the dashboard runs against a test database. Invoices, ledger
 * entries and filed returns go in first, a fixed clock picks the quarter, and the rows that come
 * back are compared by company. The last test adds one more return and reads again, so its second
 * half depends on the rows of the first.
 */
#include "oversight/tax_dashboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "oversight_fixture.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

using namespace std::chrono;

TEST(FilingQuarter, LabelDatesAndDeadline) {
  auto q = oversight::current_quarter(year_month_day{year{2025}, month{4}, day{30}});
  EXPECT_EQ(q.label, "Quý 2/2025");
  EXPECT_EQ(q.tu_ngay, "2025-04-01");
  EXPECT_EQ(q.den_ngay, "2025-06-30");
  EXPECT_EQ(q.han_nop, (year_month_day{year{2025}, month{7}, day{31}}));
  // A fourth quarter falls due in January of the next year, so the year must roll over with the
  // month.
  q = oversight::current_quarter(year_month_day{year{2025}, month{12}, day{3}});
  EXPECT_EQ(q.label, "Quý 4/2025");
  EXPECT_EQ(q.han_nop, (year_month_day{year{2026}, month{1}, day{31}}));
  // The deadline is the last day of the month after the quarter: April has 30 days, so the 31 of
  // today's date must not carry over.
  q = oversight::current_quarter(year_month_day{year{2025}, month{3}, day{31}});
  EXPECT_EQ(q.han_nop, (year_month_day{year{2025}, month{4}, day{30}}));
}

TEST(FilingQuarter, LevelByDaysLeft) {
  // Both sides of each edge: 16 days is still an_toan, 15 down to 6 is canh_bao, 5 down to 0 is
  // khan_cap. The due day itself is not yet late.
  for (const auto& [days, level] : std::vector<std::pair<int64_t, std::string>>{
           {16, "an_toan"}, {15, "canh_bao"}, {6, "canh_bao"}, {5, "khan_cap"}, {0, "khan_cap"}, {-1, "qua_han"}}) {
    EXPECT_EQ(oversight::muc_do_canh_bao(false, days), level) << days;
  }
  // A filed return outranks the calendar: -3 days would otherwise give qua_han.
  EXPECT_EQ(oversight::muc_do_canh_bao(true, -3), "da_nop");
}

class TaxDashboardTest : public OversightTest {};

TEST_F(TaxDashboardTest, EveryCompanyWithItsQuarterAndOnlyThisYearsReturnCounts) {
  exec(
      "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('B', '0101000000', ''), ('A', "
      "'0202000000', '')");
  add(Invoice{.ngay_hd = "2025-04-02", .tong_tien = 100});
  add(Invoice{.chieu = "ban_ra", .so_hd = "2", .ngay_hd = "2025-06-30", .tong_tien = 50});
  // One day before the quarter starts; if it counted, company B would show 2 purchases worth 107.
  add(Invoice{.so_hd = "3", .ngay_hd = "2025-03-31", .tong_tien = 7});
  add_line("2025-05-01", "156", "331", 1);
  exec(
      "INSERT INTO ho_so_thue_dien_tu (mst_cty, ma_ho_so, to_khai, ky_tinh_thue, trang_thai) VALUES"
      " ('0202000000', 'a', '01/GTGT', 'Q2/2024', 'Đã chấp nhận'),"
      " ('0101000000', 'b', '01/GTGT', 'Q2/2025', 'Chờ xử lý')");
  const FakeClock clock(sys_days(year{2025} / 4 / 30) + hours(12));
  auto rows = oversight::ke_toan_service_tax_dashboard(*state->db, clock);
  ASSERT_OK(rows);
  ASSERT_EQ(rows->size(), 2u);
  // Company A was inserted second but is listed first.
  const oversight::HanNopToKhai& a = (*rows)[0];
  EXPECT_EQ(a.mst, "0202000000");
  EXPECT_EQ(a.so_hd_mua_vao, 0);
  EXPECT_EQ(a.trang_thai_nop, "chua_nop");  // last year's second quarter is not this one
  const oversight::HanNopToKhai& b = (*rows)[1];
  EXPECT_EQ(b.so_hd_mua_vao, 1);
  EXPECT_EQ(b.tong_tien_mua, 100);
  EXPECT_EQ(b.so_hd_ban_ra, 1);
  EXPECT_EQ(b.so_chung_tu_da_lap, 1);
  EXPECT_EQ(b.ky_hien_tai, "Quý 2/2025");
  EXPECT_EQ(b.han_nop_to_khai, "2025-07-31");
  // From April 30 to July 31: 31 days to the end of May, 30 for June and 31 for July... 1 + 30 +
  // 30 + 31 = 92.
  EXPECT_EQ(b.so_ngay_con_lai, 92);
  // B's return names the right quarter but is still waiting, so the level comes from the days left
  // and not from da_nop.
  EXPECT_EQ(b.muc_do_canh_bao, "an_toan");

  // The form name now has words before 01/GTGT and must still be recognised as the same return.
  exec(
      "INSERT INTO ho_so_thue_dien_tu (mst_cty, ma_ho_so, to_khai, ky_tinh_thue, trang_thai) VALUES"
      " ('0202000000', 'c', 'Tờ khai 01/GTGT', 'Q2/2025', 'Đã chấp nhận')");
  rows = oversight::ke_toan_service_tax_dashboard(*state->db, clock);
  ASSERT_OK(rows);
  EXPECT_EQ((*rows)[0].muc_do_canh_bao, "da_nop");
  EXPECT_EQ(data("ke_toan_service_tax_dashboard", Json::object()).size(), 2u);
}

}  // namespace
}  // namespace sokara::testing

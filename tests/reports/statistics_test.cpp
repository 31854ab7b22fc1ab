// The yearly invoice statistics: the exact reply over a few invoices, and the same figures as a plain SQL sum over
// generated invoices.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "report_store.h"
#include "support/result_assert.h"

namespace sokara::reports {
namespace {

using testing::invoice;

// Checks the thong_ke command against two kinds of expected value: literal JSON over rows inserted
// by hand, which pins key order, number format and message text, and SQL aggregates over generated
// rows, which try the same rules on many invoices. Each test first fills the store, then calls the
// command for one mst and one nam. call() gives the whole reply as text, while data() gives fields
// to compare with what value() reads by SQL.
class ThongKeTest : public testing::ReportStore {};

TEST_F(ThongKeTest, CountsAndSumsTheCalendarYearInKeyOrder) {
  // First and last day of 2024, so both ends of the year must count. doanh_thu adds amount and
  // tax: 1000000 + 80000 + 500000.5 + 50000 = 1630000.5.
  insert(invoice("ban_ra", "1", "2024-01-01", 1000000, 80000));
  insert(invoice("ban_ra", "2", "2024-12-31", 500000.5, 50000));
  insert(invoice("mua_vao", "3", "2024-06-30", 3000000, 300000));
  // Dated inside the year, so its status alone keeps it out; counted, it would raise chi_phi from
  // 3300000 to 3300110.
  auto cancelled = invoice("mua_vao", "4", "2024-07-01", 100, 10);
  cancelled.trang_thai = "Hóa đơn đã bị hủy";
  insert(cancelled);
  insert(invoice("ban_ra", "5", "2025-01-01", 7, 7));  // next year
  insert(invoice("ban_ra", "6", std::nullopt, 7, 7));  // undated
  auto other = invoice("ban_ra", "7", "2024-05-05", 9, 9);
  other.mst_cty = "0312345675";
  insert(other);
  // Purchase VAT above sales VAT gives a negative difference; the cancelled purchase does not count, and the reply
  // says so.
  EXPECT_EQ(call("thong_ke", {{"mst", "0100109106"}, {"nam", 2024}}),
            R"({"success":true,"data":{"ban_ra":2,"chi_phi":3300000.0,"doanh_thu":1630000.5,"mua_vao":1,)"
            R"("thue_dau_ra":130000.0,"thue_dau_vao":300000.0,"thue_phai_nop":-170000.0,"tong_hoa_don":3},)"
            R"("error":null,"message":"Bỏ qua 1 hóa đơn không còn hiệu lực: 1 hóa đơn đã bị hủy"})");
  // A year without invoices: zeros, the amounts with their decimal point.
  EXPECT_EQ(call("thong_ke", {{"mst", "0100109106"}, {"nam", 2023}}),
            R"({"success":true,"data":{"ban_ra":0,"chi_phi":0.0,"doanh_thu":0.0,"mua_vao":0,"thue_dau_ra":0.0,)"
            R"("thue_dau_vao":0.0,"thue_phai_nop":0.0,"tong_hoa_don":0},"error":null,"message":null})");
}

TEST_F(ThongKeTest, AYearBeforeOneThousandComparesWithoutLeadingZeros) {
  // "999-01-01" <= ngay_hd < "1000-01-01" as text holds no four-digit year: nothing is counted, not even 0999.
  insert(invoice("ban_ra", "1", "0999-06-01", 5, 1));
  // As text '9' sorts after '1', so the lower bound lies above the upper one and the range is
  // empty.
  EXPECT_EQ(call("thong_ke", {{"mst", "0100109106"}, {"nam", 999}}),
            R"({"success":true,"data":{"ban_ra":0,"chi_phi":0.0,"doanh_thu":0.0,"mua_vao":0,"thue_dau_ra":0.0,)"
            R"("thue_dau_vao":0.0,"thue_phai_nop":0.0,"tong_hoa_don":0},"error":null,"message":null})");
  EXPECT_EQ(call("thong_ke", {{"mst", "0100109106"}}),
            "rejected: invalid args `nam` for command `thong_ke`: command thong_ke missing required key nam");
}

TEST_F(ThongKeTest, EqualsAPlainSqlSumOverGeneratedInvoices) {
  testing::InvoiceDataOptions options;
  options.seed = 29;
  options.invoices_per_company = 600;
  options.undated_share = 0.05;
  {
    // The block lets go of the generator's connection before the queries and commands below run.
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    auto companies = testing::generate_invoices(**conn, options);
    ASSERT_OK(companies);
    ASSERT_FALSE(companies->empty());
  }
  const std::string mst = value("SELECT mst_cty FROM hoa_don LIMIT 1");
  for (int nam : {2023, 2024}) {
    const Json got = data("thong_ke", {{"mst", mst}, {"nam", nam}});
    // The counting rule written a second time, apart from the command: a half-open range, so 2023
    // runs up to but not including 2024-01-01, and three statuses that do not count.
    const std::string where = fmt::format(
        " FROM hoa_don WHERE mst_cty = '{}' AND ngay_hd >= '{}-01-01' AND ngay_hd < '{}-01-01'"
        " AND trang_thai NOT IN ('Hóa đơn đã bị hủy', 'Bị hủy', 'Hóa đơn đã bị thay thế')",
        mst, nam, nam + 1);
    // TOTAL gives 0.0 where SUM would give NULL for no rows, and 17 significant digits read back
    // as the same double, so the text step loses nothing.
    auto sum = [&](const char* column, const char* chieu) {
      return std::strtod(
          value(fmt::format("SELECT printf('%!.17g', TOTAL({})){} AND chieu = '{}'", column, where, chieu)).c_str(),
          nullptr);
    };
    EXPECT_EQ(got["tong_hoa_don"].get<int64_t>(), std::stoll(value("SELECT COUNT(*)" + where)));
    EXPECT_EQ(got["ban_ra"].get<int64_t>(), std::stoll(value("SELECT COUNT(*)" + where + " AND chieu = 'ban_ra'")));
    EXPECT_EQ(got["mua_vao"].get<int64_t>(), std::stoll(value("SELECT COUNT(*)" + where + " AND chieu = 'mua_vao'")));
    // Keeps the comparisons from passing on an empty year, where both sides would be 0.
    EXPECT_GT(got["tong_hoa_don"].get<int64_t>(), 100);
    EXPECT_DOUBLE_EQ(got["doanh_thu"].get<double>(), sum("tong_tien", "ban_ra"));
    EXPECT_DOUBLE_EQ(got["chi_phi"].get<double>(), sum("tong_tien", "mua_vao"));
    EXPECT_DOUBLE_EQ(got["thue_dau_ra"].get<double>(), sum("tien_thue", "ban_ra"));
    EXPECT_DOUBLE_EQ(got["thue_dau_vao"].get<double>(), sum("tien_thue", "mua_vao"));
    EXPECT_DOUBLE_EQ(got["thue_phai_nop"].get<double>(), sum("tien_thue", "ban_ra") - sum("tien_thue", "mua_vao"));
    EXPECT_EQ(got.begin().key(), "ban_ra");
  }
}

}  // namespace
}  // namespace sokara::reports

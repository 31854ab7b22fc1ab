/*
 * Checks the company radar from its arithmetic up to the command. The pure functions come first:
 * the days the money lasts, the verdict drawn from them, and the sorting of journal lines into
 * cash, bank, debts, revenue and costs. The command tests then seed invoices and vouchers and
 * follow the figures through: costs give a daily rate, cash divided by that rate gives the days,
 * and money, days and profit give the verdict. The last group makes one table unreadable at a time
 * and expects the whole command to fail.
 */
#include "oversight/radar.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "oversight_fixture.h"

namespace sokara::testing {
namespace {

using oversight::assess;
using oversight::runway_days;

struct RunwayCase {
  const char* name;
  double money;
  // Money spent per day, in the same unit as the money.
  double burn;
  int64_t days;
};

class Runway : public ::testing::TestWithParam<RunwayCase> {};

TEST_P(Runway, DaysTheMoneyLasts) { EXPECT_EQ(runway_days(GetParam().money, GetParam().burn), GetParam().days); }

// The result is money divided by burn, rounded to whole days: 1.4 / 3 is about 0.47 and gives 0,
// while 29.5 gives 30. With no burn there is nothing to divide by, so 999 stands for money left
// and 0 for none. 1e300 / 1e-300 overflows a double and has to be capped before the conversion,
// since converting a value out of range to an integer is undefined.
INSTANTIATE_TEST_SUITE_P(
    Cases, Runway,
    ::testing::Values(RunwayCase{"OneDay", 3e6, 3e6, 1}, RunwayCase{"BelowHalfADay", 1.4e6, 3e6, 0},
                      RunwayCase{"HalfRoundsAway", 29.5, 1, 30}, RunwayCase{"JustBelowHalf", 29.4, 1, 29},
                      RunwayCase{"NothingSpentMoneyLeft", 5, 0, 999}, RunwayCase{"NothingSpentNoMoney", 0, 0, 0},
                      RunwayCase{"NoMoneyLeft", 0, 10, 0}, RunwayCase{"Debt", -5, 10, 0},
                      RunwayCase{"Saturates", 1e300, 1e-300, std::numeric_limits<int64_t>::max()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RadarAssessment, FirstThatHolds) {
  // Negative money decides first, even though the third argument is positive.
  EXPECT_EQ(assess(-1, 10, 5).danh_gia, "NGUY_HIEM");
  const auto warning = assess(3e6, 1, 5);
  EXPECT_EQ(warning.danh_gia, "CANH_BAO");
  EXPECT_EQ(warning.loi_khuyen,
            "Dự trữ tiền mặt chỉ còn duy trì được khoảng 1 ngày với tốc độ chi hiện tại. Cần kiểm soát các khoản chi "
            "lớn và đẩy mạnh thu tiền.");
  // Warnings end between 29 and 30 days, and a short runway goes before a positive third argument,
  // as the case above shows.
  EXPECT_EQ(assess(1, 29, 0).danh_gia, "CANH_BAO");
  EXPECT_EQ(assess(1, 30, 1).danh_gia, "XUAT_SAC");
  // No money at all is not a short runway: the 0 days do not warn, and the positive third argument
  // gives XUAT_SAC.
  EXPECT_EQ(assess(0, 0, 1).danh_gia, "XUAT_SAC");
  // With enough days and a third argument of 0 neither bad nor excellent applies, which leaves
  // ON_DINH.
  EXPECT_EQ(assess(5, 999, 0).danh_gia, "ON_DINH");
}

TEST(RadarLedger, EachFigureTakesTheFirstRuleThatHolds) {
  // Arguments are debit account, credit account and amount, and sub-accounts count by their
  // prefix. One line may change several figures: 1121 against 5111 adds 40 to both bank and
  // revenue.
  oversight::LedgerPosition p;
  oversight::add_journal_lines(p, "1111", "1112", 100);  // one cash account to another: a receipt, once
  oversight::add_journal_lines(p, "1121", "5111", 40);
  oversight::add_journal_lines(p, "331", "1121", 10);
  oversight::add_journal_lines(p, "156", "3311", 25);
  oversight::add_journal_lines(p, "6421", "111", 7);
  oversight::add_journal_lines(p, "131", "711", 3);
  // 100 received less 7 spent. If the transfer between cash accounts were also taken as a payment,
  // the 100 would cancel out and leave -7.
  EXPECT_DOUBLE_EQ(p.tien_mat, 93);
  EXPECT_DOUBLE_EQ(p.tien_ngan_hang, 30);
  EXPECT_DOUBLE_EQ(p.khoan_phai_thu, 3);
  // 25 owed for the stock less 10 paid. The stock purchase on 156 is no cost, so costs stay at the
  // 7 of account 6421.
  EXPECT_DOUBLE_EQ(p.khoan_phai_tra, 15);
  EXPECT_DOUBLE_EQ(p.doanh_thu, 43);
  EXPECT_DOUBLE_EQ(p.chi_phi, 7);
}

class RadarTest : public OversightTest {};

TEST_F(RadarTest, PurchasesOnlyAndLittleCashIsAWarningOfOneDay) {
  // Costs are taken net of VAT, 90,000,000 and not 99,000,000. Over 30 days that is 3,000,000 a
  // day, which the 3,000,000 in cash covers for one day.
  add(Invoice{.tien_truoc_thue = 90000000, .tien_thue = 9000000, .tong_tien = 99000000});
  add_line("2024-01-02", "1111", "411", 3000000);
  const Json radar = data("ceo_lay_du_lieu_radar", {{"mstCty", "0101000000"}});
  // No company record exists in this test, so the tax code stands in for the name.
  EXPECT_EQ(radar["ten_cty"], "0101000000");
  EXPECT_EQ(radar["chi_phi_thang_nay"], 90000000.0);
  EXPECT_EQ(radar["burn_rate_ngay"], 3000000.0);
  EXPECT_EQ(radar["runway_so_ngay"], 1);
  EXPECT_EQ(radar["danh_gia_suc_khoe"], "CANH_BAO");
  EXPECT_NE(radar["loi_khuyen_ceo"].get<std::string>().find("khoảng 1 ngày"), std::string::npos);
  EXPECT_EQ(radar["top_no_phai_tra"], Json::array());
}

TEST_F(RadarTest, AnEmptyCompanyIsSteadyAndTheLargestCustomersAreFive) {
  const Json empty = data("ceo_lay_du_lieu_radar", {{"mstCty", "0101000000"}});
  EXPECT_EQ(empty["tien_kha_dung"], 0.0);
  // No money and no costs give 0 days, but that does not count as a warning.
  EXPECT_EQ(empty["runway_so_ngay"], 0);
  EXPECT_EQ(empty["danh_gia_suc_khoe"], "ON_DINH");
  EXPECT_EQ(empty["top_no_phai_thu"], Json::array());

  // A record with an empty name is a different case from no record: the empty name is passed on
  // and the tax code does not replace it.
  exec("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('', '0101000000', '')");
  for (int i = 1; i <= 6; ++i) {
    add(Invoice{.chieu = "ban_ra",
                .so_hd = std::to_string(i),
                .mst_nguoi_mua = "03" + std::to_string(i),
                .ten_nguoi_mua = "Khách " + std::to_string(i),
                .tien_truoc_thue = 1000.0 * i,
                .tong_tien = 1000.0 * i});
  }
  // The two sales without a buyer are grouped under an empty code and a general name. Their totals
  // with VAT make 100,000, which puts them ahead of the largest named customer with 6,000.
  add(Invoice{.chieu = "ban_ra", .so_hd = "7", .tien_truoc_thue = 40000, .tien_thue = 10000, .tong_tien = 50000});
  add(Invoice{.chieu = "ban_ra", .so_hd = "8", .tien_truoc_thue = 40000, .tien_thue = 10000, .tong_tien = 50000});
  const Json radar = data("ceo_lay_du_lieu_radar", {{"mstCty", "0101000000"}});
  EXPECT_EQ(radar["ten_cty"], "");
  // Net of VAT: 1,000 to 6,000 add up to 21,000, and the two sales without a buyer add 80,000.
  EXPECT_EQ(radar["doanh_thu_thang_nay"], 101000.0);
  ASSERT_EQ(radar["top_no_phai_thu"].size(), 5u);
  EXPECT_EQ(radar["top_no_phai_thu"][0], Json({{"ma_doi_tuong", ""},
                                               {"ten_doi_tuong", "Khách hàng"},
                                               {"so_tien", 100000.0},
                                               {"so_ngay_qua_han", 45},
                                               {"khuyen_nghi", "Cần đối soát và gửi thư xác nhận công nợ qua Zalo"}}));
  // Five places hold the 100,000 and then customers 6, 5, 4 and 3; customers 2 and 1 drop out.
  EXPECT_EQ(radar["top_no_phai_thu"][4]["ma_doi_tuong"], "033");
  EXPECT_EQ(radar["danh_gia_suc_khoe"], "XUAT_SAC");
}

// Expenses in the books and no invoice at all: the books' costs, their daily rate and the days the money lasts.
TEST_F(RadarTest, ExpensesInTheBooksWithoutInvoicesAreItsCosts) {
  add_line("2024-01-02", "1111", "411", 20000000);
  add_line("2024-01-03", "6422", "1111", 5000000);
  const Json radar = data("ceo_lay_du_lieu_radar", {{"mstCty", "0101000000"}});
  EXPECT_EQ(radar["chi_phi_thang_nay"], 5000000.0);
  EXPECT_EQ(radar["doanh_thu_thang_nay"], 0.0);
  EXPECT_EQ(radar["loi_nhuan_thang_nay"], -5000000.0);
  // 5,000,000 / 30 has no exact binary form, so it is compared with a tolerance, unlike the whole
  // amounts around it.
  EXPECT_DOUBLE_EQ(radar["burn_rate_ngay"].get<double>(), 5000000.0 / 30);
  EXPECT_EQ(radar["tien_kha_dung"], 15000000.0);
  // 20,000,000 less 5,000,000 leaves 15,000,000, which lasts 90 days at about 166,667 a day. The
  // loss rules out XUAT_SAC, and 90 days are too many for a warning.
  EXPECT_EQ(radar["runway_so_ngay"], 90);
  EXPECT_EQ(radar["danh_gia_suc_khoe"], "ON_DINH");
}

// One sale of 100 (110 with VAT) and one purchase of 80 (88 with VAT), booked in several ways: revenue and costs each
// come from the books once the books hold them, else from the invoices, both net of VAT.
struct BasisCase {
  const char* name;
  // Each entry is booked as a voucher of its own; an empty list leaves the books without any line.
  std::vector<std::tuple<const char*, const char*, double>> lines;  // debit, credit, amount
  double revenue;
  double costs;
};

void PrintTo(const BasisCase& c, std::ostream* os) { *os << c.name; }

// The store fixture is no parameterised test itself, so the parameter comes in through the second
// base.
class RadarBasis : public RadarTest, public ::testing::WithParamInterface<BasisCase> {};

TEST_P(RadarBasis, RevenueAndCostsComeFromTheBooksOnceTheyHoldThem) {
  add(Invoice{.chieu = "ban_ra", .so_hd = "1", .tien_truoc_thue = 100, .tien_thue = 10, .tong_tien = 110});
  add(Invoice{.so_hd = "2", .tien_truoc_thue = 80, .tien_thue = 8, .tong_tien = 88});
  for (const auto& [no, co, amount] : GetParam().lines) add_line("2024-03-05", no, co, amount);
  const Json radar = data("ceo_lay_du_lieu_radar", {{"mstCty", "0101000000"}});
  EXPECT_EQ(radar["doanh_thu_thang_nay"], GetParam().revenue);
  EXPECT_EQ(radar["chi_phi_thang_nay"], GetParam().costs);
  EXPECT_EQ(radar["loi_nhuan_thang_nay"], GetParam().revenue - GetParam().costs);
}

// The choice is made for revenue and costs separately. In CostsBookedSalesNot the costs are the 30
// from the books while the revenue is still the 100 from the invoice. In
// SalesBookedPurchasesInStock the books hold lines but none on a cost account, so the 80 comes
// from the invoice. BothBooked uses amounts unlike the invoices, so a mix-up of sources or a sum
// of both would show.
INSTANTIATE_TEST_SUITE_P(
    Bookings, RadarBasis,
    ::testing::Values(BasisCase{"NothingBooked", {}, 100, 80},
                      BasisCase{"SalesBookedPurchasesInStock", {{"131", "5111", 100}, {"1561", "331", 80}}, 100, 80},
                      BasisCase{"CostsBookedSalesNot", {{"6422", "1111", 30}}, 100, 30},
                      BasisCase{"BothBooked", {{"131", "5111", 150}, {"632", "1561", 60}}, 150, 60}),
    [](const auto& info) { return std::string(info.param.name); });

// A radar whose books, invoices or company name cannot be read fails with the store's text: no figure it could not
// read is given as zero, and the front end shows the failure instead of "0 đ".
class RadarReadFails : public OversightTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RadarReadFails, WithTheStoresText) {
  // Seeding has to come before the rename, because the helpers write to the store. It also means
  // that a figure of zero would be wrong here and not just empty.
  add(Invoice{.tien_truoc_thue = 1000, .tong_tien = 1100});
  add_line("2024-01-02", "1111", "511", 3000000);
  const std::string table = GetParam();
  exec("ALTER TABLE " + table + " RENAME TO " + table + "_tam");
  const std::string reply = call("ceo_lay_du_lieu_radar", {{"mstCty", "0101000000"}});
  EXPECT_TRUE(reply.starts_with("rejected: ")) << reply;
  // The old table name must appear in the message, so the failure can be traced to what was not
  // readable.
  EXPECT_NE(reply.find(table), std::string::npos) << reply;
}

// Each value serves as table name and as test name, so it must be valid as both. The three tables
// stand for the invoices, the books and the company's name.
INSTANTIATE_TEST_SUITE_P(Tables, RadarReadFails, ::testing::Values("hoa_don", "journal_day_totals", "cau_hinh_cong_ty"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace sokara::testing

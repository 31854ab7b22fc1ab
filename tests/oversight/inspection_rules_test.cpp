/*
 * Checks the inspection rules one by one on values built in memory, with no store behind them. A
 * rule gives nothing when it does not fire, else a finding with an amount, a count, detail lines
 * and a description. The rules over plain sums share one table of cases around their thresholds,
 * while those over purchases, stock items and the chain check have tests of their own. The health
 * score, which is taken from the weights of the rules, is checked at the edges of its levels.
 */
#include "oversight/inspection_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "oversight/tax_inspection.h"
#include "support/result_assert.h"

namespace sokara::oversight {
namespace {

using invoices::PurchaseStatusRow;

// ---- The rules over sums: each threshold at, just under and just over its limit ---------------------------------

struct SumCase {
  // Also becomes the suffix of the test name, so it must be unique and hold only letters, digits
  // and underscores; hence "1000Point5".
  std::string name;
  // Holds the call instead of its result, so that the rule runs inside the test body and not while
  // the table is being built.
  std::function<std::optional<LoiThanhTra>()> run;
  // None: the rule does not fire. Else its amount, its one detail line and its description.
  std::optional<double> amount;
  // Compared only when the rule fires; cases without an amount leave it empty.
  std::string line;
  // An empty text skips the check of the description, it does not demand an empty one.
  std::string mo_ta;
};

// GoogleTest finds this by argument lookup and prints the name of a failing case instead of its
// raw bytes.
void PrintTo(const SumCase& c, std::ostream* os) { *os << c.name; }

class SumRule : public ::testing::TestWithParam<SumCase> {};

TEST_P(SumRule, FiresOnlyPastItsThreshold) {
  const SumCase& c = GetParam();
  const std::optional<LoiThanhTra> found = c.run();
  // Has to be an ASSERT: past it, a finding implies an expected amount, which makes reading
  // *c.amount below valid.
  ASSERT_EQ(found.has_value(), c.amount.has_value());
  if (!found) return;
  EXPECT_EQ(found->so_tien_anh_huong, *c.amount);
  EXPECT_EQ(found->so_luong_vi_pham, 1u);
  EXPECT_EQ(found->danh_sach_hoa_don, std::vector<std::string>{c.line});
  if (!c.mo_ta.empty()) {
    EXPECT_EQ(found->mo_ta, c.mo_ta);
  }
}

// Several cases sit half a đồng past a limit. The amount keeps the half, but the text shows none:
// 2000.5 against 1000 gives 1000.5 and prints "1.000 đ", and a cash balance of -0.5 prints "-0 đ".
// The idle cash rule reports the interest as its amount, not the cash: 9,000,000 and not
// 500,000,000.5. A revenue of -5000 against 0 is more than 1,000 apart but stays silent, because
// neither side is above 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SumRule,
    ::testing::Values(
        // Rule 3: more than 1,000 apart, and some revenue above 0.
        SumCase{"RevenueGapOfExactly1000", [] { return rule_revenue_gap(2000, 1000); }, std::nullopt, "", ""},
        SumCase{"RevenueGapOf1000Point5", [] { return rule_revenue_gap(2000.5, 1000); }, 1000.5,
                "Tổng HĐ bán: 2.000 đ vs Sổ cái: 1.000 đ",
                "Doanh thu trước thuế trên Hóa đơn GDT: 2.000 đ. Doanh thu trên Sổ cái TK 511: 1.000 đ. Chênh lệch: "
                "1.000 đ."},
        SumCase{"RevenueGapLedgerAbove", [] { return rule_revenue_gap(0, 1001); }, 1001.0,
                "Tổng HĐ bán: 0 đ vs Sổ cái: 1.001 đ", ""},
        SumCase{"RevenueGapWithoutPositiveRevenue", [] { return rule_revenue_gap(-5000, 0); }, std::nullopt, "", ""},
        SumCase{"RevenueGapBothZero", [] { return rule_revenue_gap(0, 0); }, std::nullopt, "", ""},
        // Rule 4: a cumulative cash balance below 0.
        SumCase{"CashBalanceZero", [] { return rule_negative_cash(100, 100); }, std::nullopt, "", ""},
        SumCase{"CashBalanceJustBelowZero", [] { return rule_negative_cash(100, 100.5); }, 0.5, "Dư nợ TK 111: -0 đ",
                ""},
        SumCase{
            "CashBalanceNegative", [] { return rule_negative_cash(1'000'000, 3'500'000); }, 2'500'000.0,
            "Dư nợ TK 111: -2.500.000 đ",
            "Số dư luỹ kế quỹ tiền mặt đang bị ÂM 2.500.000 đ (Tổng thu: 1.000.000 đ, Tổng chi: 3.500.000 đ). Đây là "
            "lỗi cơ quan thuế sẽ phạt nặng và nghi vấn doanh nghiệp hạch toán khống chi phí."},
        // Rule 5: cash above 500,000,000 and some loan interest.
        SumCase{"IdleCashOfExactly500Million", [] { return rule_idle_cash_with_interest(500'000'000, 9e6); },
                std::nullopt, "", ""},
        SumCase{"IdleCashJustAbove500Million", [] { return rule_idle_cash_with_interest(500'000'000.5, 9e6); }, 9e6,
                "Tồn quỹ TK 111: 500.000.000 đ - Lãi vay: 9.000.000 đ", ""},
        SumCase{"IdleCashWithoutInterest", [] { return rule_idle_cash_with_interest(9e8, 0); }, std::nullopt, "", ""},
        // Rule 7: costs above a positive ledger revenue.
        SumCase{"CostEqualToRevenue", [] { return rule_cost_above_revenue(100, 100); }, std::nullopt, "", ""},
        SumCase{"CostJustAboveRevenue", [] { return rule_cost_above_revenue(100.5, 100); }, 0.5,
                "Giá vốn: 100 đ vs Doanh thu: 100 đ",
                "Tổng giá vốn hàng bán (TK 632): 100 đ lớn hơn Tổng doanh thu bán hàng (TK 511): 100 đ. Lỗ gộp: 0 "
                "đ."},
        SumCase{"CostWithoutRevenue", [] { return rule_cost_above_revenue(5000, 0); }, std::nullopt, "", ""}),
    [](const auto& info) { return info.param.name; });

// ---- Score and level ----------------------------------------------------------------------------------------------

TEST(HealthScore, TakesTheWeightsOffAHundredAndNamesTheLevel) {
  // Each row is the sum of weights, the score and the level. The levels change between 85 and 84
  // and between 60 and 59. A sum above 100 must stop at 0: 100 - 200 in unsigned arithmetic would
  // wrap to a huge score.
  const std::vector<std::tuple<uint32_t, uint32_t, std::string>> cases{
      {0, 100, "AN_TOAN"},   {15, 85, "AN_TOAN"},   {16, 84, "CANH_BAO"}, {20, 80, "CANH_BAO"},  {40, 60, "CANH_BAO"},
      {41, 59, "NGUY_HIEM"}, {45, 55, "NGUY_HIEM"}, {99, 1, "NGUY_HIEM"}, {100, 0, "NGUY_HIEM"}, {200, 0, "NGUY_HIEM"}};
  for (const auto& [weights, diem, muc_do] : cases) {
    const HealthScore score = health_score(weights);
    EXPECT_EQ(score.diem, diem) << weights;
    EXPECT_EQ(score.muc_do, muc_do) << weights;
  }
  // With each rule counted once the weights add up to 200, the largest sum in the table above. A
  // new rule or a changed weight has to update this total.
  uint32_t all = 0;
  for (std::size_t i = 0; i < kRuleCount; ++i) all += rule_info(static_cast<Rule>(i)).weight;
  EXPECT_EQ(all, 200u);
}

// ---- Rules over invoices, items and the chain --------------------------------------------------------------------

PurchaseStatusRow purchase(std::string so_hd, double tong_tien, std::string mst = "0311111111",
                           std::string ten = "NCC A") {
  // The default seller is on none of the lists used here, so a purchase counts as blacklisted only
  // when a test passes a listed code.
  PurchaseStatusRow p;
  p.so_hd = std::move(so_hd);
  p.tong_tien = tong_tien;
  p.mst_nguoi_ban = std::move(mst);
  p.ten_nguoi_ban = std::move(ten);
  return p;
}

// A text that does not parse is recorded as a failure and replaced by an empty list, so the
// calling test runs on without reading a missing value.
HighRiskSellers listed(const std::string& text) {
  auto list = HighRiskSellers::parse(text);
  EXPECT_OK(list);
  return list ? *list : HighRiskSellers();
}

TEST(BlacklistRule, ListsEveryPurchaseFromAListedSellerInReadOrder) {
  const HighRiskSellers sellers = listed("0109999991\n");
  EXPECT_FALSE(rule_blacklist({purchase("1", 5e6)}, sellers));
  // Purchase 7 matches although its code has blanks and hyphens, and its detail line shows the
  // code as it was stored, hence the two spaces after "MST:". Purchase 8 has an unlisted seller
  // and is left out of the sum: 1,000,000.5 + 2,000,000 = 3,000,000.5.
  const auto found = rule_blacklist(
      {purchase("7", 1'000'000.5, " 0109-999-991 ", "Cty X"), purchase("8", 9e6), purchase("9", 2e6, "0109999991")},
      sellers);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "ERR_BLACKLIST_DN");
  EXPECT_EQ(found->so_luong_vi_pham, 2u);
  EXPECT_EQ(found->so_tien_anh_huong, 3'000'000.5);
  EXPECT_EQ(found->danh_sach_hoa_don, (std::vector<std::string>{"HĐ 7 (NCC: Cty X - MST:  0109-999-991 )",
                                                                "HĐ 9 (NCC: NCC A - MST: 0109999991)"}));
  EXPECT_EQ(found->mo_ta,
            "Phát hiện 2 hóa đơn mua vào từ doanh nghiệp thuộc danh sách 524 DN rủi ro cao về hóa đơn theo Công văn "
            "1332/TCT-TTKT. Tổng giá trị: 3.000.000 đ.");
}

TEST(LargeUnpaidPurchasesRule, ThresholdAndWhatCountsAsPaid) {
  using banking::BankOutflow;
  // At 20,000,000 a purchase is large, just under it is not.
  auto found = rule_large_unpaid_purchases({purchase("11", 19'999'999.99), purchase("12", 20'000'000)}, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->danh_sach_hoa_don, std::vector<std::string>{"HĐ 12 - NCC A (20.000.000 đ)"});

  // A payment of 95 % of the total pays it, just under does not; the largest total comes first.
  const std::vector<PurchaseStatusRow> two{purchase("21", 20'000'000), purchase("22", 40'000'000)};
  // One payment may clear several purchases: 38,000,000 is exactly 95 % of 40,000,000 and is also
  // above the 19,000,000 needed for purchase 21. One đồng less still clears 21 but no longer 22.
  EXPECT_FALSE(rule_large_unpaid_purchases(two, {BankOutflow{std::nullopt, 38'000'000}}));
  found = rule_large_unpaid_purchases(two, {BankOutflow{std::nullopt, 37'999'999}});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->danh_sach_hoa_don, (std::vector<std::string>{"HĐ 22 - NCC A (40.000.000 đ)"}));

  // The number anywhere in a description, in either case, pays it; an empty number is never found.
  found = rule_large_unpaid_purchases(
      {purchase("AB12", 30e6), purchase("12", 25e6), purchase("", 21e6), purchase("99", 22e6)},
      {BankOutflow{"chuyen khoan hd ab12", 0}, BankOutflow{std::nullopt, 0}, BankOutflow{"Phí", 1000}});
  // AB12 matches in lower case, and 12 matches as a part of the same word. That leaves 99 and the
  // purchase without a number, 22,000,000 + 21,000,000 = 43,000,000, listed by size and not in the
  // order given.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->so_luong_vi_pham, 2u);
  EXPECT_EQ(found->so_tien_anh_huong, 43e6);
  EXPECT_EQ(found->danh_sach_hoa_don,
            (std::vector<std::string>{"HĐ 99 - NCC A (22.000.000 đ)", "HĐ  - NCC A (21.000.000 đ)"}));
  EXPECT_EQ(found->mo_ta,
            "Có 2 hóa đơn mua vào từ 20 triệu trở lên chưa đối soát được chứng từ thanh toán không dùng tiền mặt (Ủy "
            "nhiệm chi). Tổng tiền: 43.000.000 đ.");
}

TEST(OccurInAny, FindsEachNeedleAsAPlainSubstring) {
  const std::vector<std::string> texts{"tt hd 0001234 ngay 5", "", "phi 12"};
  // The answers stand in the order of the needles. "12" is found inside "0001234", and "4 n" may
  // cross a word boundary. The last needle would match only if the first and third texts were read
  // as one, so a match must lie within a single text.
  EXPECT_EQ(occur_in_any(texts, {"1234", "0001234", "12", "5", "", "99", "hd 0", "4 n", "1234 ngay 5 phi"}),
            (std::vector<bool>{true, true, true, true, false, false, true, true, false}));
  // With nothing to search, each needle still gets its false, which keeps the result as long as
  // the list of needles.
  EXPECT_EQ(occur_in_any({}, {"1"}), std::vector<bool>{false});
  // A repeated needle gets an answer at each of its places and is not merged.
  EXPECT_EQ(occur_in_any(texts, {"12", "12"}), (std::vector<bool>{true, true}));
}

TEST(NegativeStockRule, ListsEveryItemWithItsQuantityToOneDecimal) {
  EXPECT_FALSE(rule_negative_stock({}));
  // Quantities are rounded for display only: -2.25 shows as -2.2, and -0.04 shows as -0.0 but is
  // listed all the same.
  const auto found = rule_negative_stock({{"ABC0001", "Thép tấm", -2.25}, {"XYZ0002", "Ống", -0.04}});
  ASSERT_TRUE(found);
  // A stock finding carries no money, so its weight in a report comes from the count and the
  // lines.
  EXPECT_EQ(found->so_tien_anh_huong, 0.0);
  EXPECT_EQ(found->danh_sach_hoa_don,
            (std::vector<std::string>{"Thép tấm (Mã: ABC0001) tồn: -2.2", "Ống (Mã: XYZ0002) tồn: -0.0"}));
  EXPECT_EQ(found->mo_ta,
            "Phát hiện 2 mặt hàng trong kho có số lượng tồn kho âm. Đây là lỗi xuất bán khống hàng hóa khi chưa có "
            "hóa đơn nhập hàng.");
}

TEST(TamperingRule, CarriesTheChainCheckMessages) {
  audit::KetQuaKiemTraToanVen chain;
  // A result that nobody has filled in counts as an intact chain and gives no finding.
  EXPECT_FALSE(rule_tampering(chain));
  chain.hop_le = false;
  chain.so_hoa_don_bi_can_thiep = 2;
  chain.chi_tiet_loi = {"a", "b"};
  const auto found = rule_tampering(chain);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->so_luong_vi_pham, 2u);
  // The messages of the chain check become the detail lines unchanged and in their order.
  EXPECT_EQ(found->danh_sach_hoa_don, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(found->muc_do, "CRITICAL");
}

}  // namespace
}  // namespace sokara::oversight

// The goods lines of the template workbooks, the VAT rate groups and the tax-period text.
#include "reports/template_lines.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "reports/template_workbook.h"
#include "reports/vat_groups.h"

namespace sokara::reports {
namespace {

invoices::HoaDonKemChiTiet invoice_with(std::optional<std::string> detail, double amount = 1000, double tax = 100,
                                        std::string rate = "10%") {
  invoices::HoaDonKemChiTiet h;
  h.so_hd = "1";
  h.thue_suat = std::move(rate);
  h.tien_truoc_thue = amount;
  h.tien_thue = tax;
  h.detail_json = std::move(detail);
  return h;
}

// name|unit|rate|quantity|price|amount|tax|whole, one line each.
std::string describe(const std::vector<TemplateItemLine>& lines) {
  std::string out;
  for (const TemplateItemLine& l : lines) {
    out += fmt::format("{}|{}|{}|{}|{}|{}|{}|{}\n", l.item_name, l.unit, l.rate_text, l.quantity, l.unit_price,
                       l.amount, l.tax_amount, l.whole_invoice ? "whole" : "line");
  }
  return out;
}

struct LinesCase {
  std::string name;
  std::optional<std::string> detail;
  std::string lines;
  double invoice_amount = 1000;
  double invoice_tax = 100;
  std::string invoice_rate = "10%";
};

class InvoiceLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(InvoiceLines, AreReadAsWrittenOrMadeFromTheTotals) {
  std::vector<TemplateInvoice> rows;
  rows.push_back(template_invoice(
      invoice_with(GetParam().detail, GetParam().invoice_amount, GetParam().invoice_tax, GetParam().invoice_rate)));
  const auto lines = invoice_lines_from_detail(rows);
  EXPECT_EQ(describe(lines), GetParam().lines);
  for (const auto& line : lines) EXPECT_EQ(line.invoice, &rows[0]);
}

const std::string kWhole = "Theo tổng hóa đơn (chưa có chi tiết hàng hóa)||10%|1|1000|1000|100|whole\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, InvoiceLines,
    ::testing::Values(
        // Every line made from the invoice's totals.
        LinesCase{"NoDetail", std::nullopt, kWhole}, LinesCase{"BlankDetail", "  ", kWhole},
        LinesCase{"NotJson", "{hdhhdvu", kWhole}, LinesCase{"EmptyArray", R"({"hdhhdvu":[]})", kWhole},
        LinesCase{"NoLinesKey", R"({"shdon":5})", kWhole}, LinesCase{"LinesNotAnArray", R"({"hdhhdvu":{}})", kWhole},
        LinesCase{"TopLevelArray", R"([{"thhdvu":"A","thtien":5}])", kWhole},
        LinesCase{"WholeInvoiceWithoutAmount", std::nullopt,
                  "Theo tổng hóa đơn (chưa có chi tiết hàng hóa)||10%|1|0|0|100|whole\n", 0},
        // Lines as the invoice writes them.
        LinesCase{"PortalKeys",
                  R"({"hdhhdvu":[{"thhdvu":"Giấy A4","dvtinh":"Ram","sluong":2,"dgia":50000,"thtien":100000,)"
                  R"("tsuat":"8%","tthue":8000}]})",
                  "Giấy A4|Ram|8%|2|50000|100000|8000|line\n"},
        LinesCase{"AliasOrder",
                  R"({"hdhhdvu":[{"thhdvu":"d","ten_hang":"c","tchat":"b","ten":"a","dvt":"Cái","sl":"3",)"
                  R"("don_gia":"1,5","tien":"1,200,000","thue_suat":"KCT","tien_thue":"7"}]})",
                  "a|Cái|KCT|3|15|1200000|7|line\n"},
        LinesCase{"NumbersAsTexts", R"({"hdhhdvu":[{"ten":123,"tsuat":0.08,"ltsuat":"8%","thtien":10}]})",
                  "123||8%|0|0|10|1|line\n"},
        // A line's VAT is its amount at its own rate, in whole đồng; the part of the invoice its lines miss keeps
        // the rest.
        LinesCase{"RateAsNumber", R"({"hdhhdvu":[{"ten":"x","tsuat":0.08,"thtien":500}]})",
                  "x||0.08|0|0|500|40|line\n"},
        LinesCase{"TextsUntrimmed", R"({"hdhhdvu":[{"ten":" Bút ","dvtinh":""}]})", " Bút |||0|0|0|0|line\n"},
        LinesCase{"LeadingBlankAmountTriesTheNextKey", R"({"hdhhdvu":[{"ten":"x","thtien":" 1,200,000","tien":"7"}]})",
                  "x|||0|0|7|1|line\n"},
        LinesCase{"NoAmountAnywhere", R"({"hdhhdvu":[{"ten":"x","thtien":" 12"}]})", "x|||0|0|0|0|line\n"},
        LinesCase{"NoTaxTakesItsShare", R"({"hdhhdvu":[{"ten":"x","thtien":500}]})", "x|||0|0|500|50|line\n"},
        LinesCase{"NoTaxAtTheInvoicesRateWithoutInvoiceAmount", R"({"hdhhdvu":[{"ten":"x","thtien":500}]})",
                  "x|||0|0|500|50|line\n", 0},
        LinesCase{"NoRateAnywhereTakesItsShare", R"({"hdhhdvu":[{"ten":"x","thtien":500}]})", "x|||0|0|500|50|line\n",
                  1000, 100, ""},
        LinesCase{"ZeroRateLineTakesNoShare",
                  R"({"hdhhdvu":[{"ten":"x","thtien":500,"tsuat":"0%","tthue":0},)"
                  R"({"ten":"y","thtien":500,"tsuat":"KCT"}]})",
                  "x||0%|0|0|500|0|line\ny||KCT|0|0|500|0|line\n"},
        LinesCase{"NegativeTaxOfAPositiveLineIsAtItsRate", R"({"hdhhdvu":[{"ten":"x","thtien":200,"tthue":-3}]})",
                  "x|||0|0|200|20|line\n"},
        // An adjusting invoice that lowers its original: its lines carry their part of its negative VAT, their own
        // when they give it; a line that adjusts only the tax keeps its own.
        LinesCase{"LoweringAdjustmentTakesItsNegativeShare",
                  R"({"hdhhdvu":[{"ten":"x","thtien":-600,"tsuat":"10%"},{"ten":"y","thtien":-400,"tsuat":"10%"}]})",
                  "x||10%|0|0|-600|-60|line\ny||10%|0|0|-400|-40|line\n", -1000, -100},
        LinesCase{"LoweringAdjustmentKeepsItsOwnTax", R"({"hdhhdvu":[{"ten":"x","thtien":-500,"tthue":-40}]})",
                  "x|||0|0|-500|-40|line\n", -1000, -100},
        LinesCase{"TaxOnlyAdjustmentKeepsItsOwnTax", R"({"hdhhdvu":[{"ten":"x","thtien":0,"tthue":-30}]})",
                  "x|||0|0|0|-30|line\n", 0, -30},
        // A note is no line; a trade discount lowers the invoice's value and its VAT.
        LinesCase{"NoteLeftOutDiscountLowers",
                  R"({"hdhhdvu":[{"tchat":1,"ten":"Bàn","thtien":1100},)"
                  R"({"tchat":3,"ten":"Chiết khấu","thtien":100,"tsuat":"10%"},{"tchat":4,"ten":"Ghi chú"}]})",
                  "Bàn|||0|0|1100|110|line\nChiết khấu||10%|0|0|-100|-10|line\n"},
        // Lines at several rates: each at its own.
        LinesCase{"SaleAtFiveEightAndTen",
                  R"({"hdhhdvu":[{"ten":"Sách","thtien":2000000,"tsuat":"5%"},)"
                  R"({"ten":"Giấy","thtien":4500000,"tsuat":"8%"},{"ten":"Bút","thtien":9000000,"tsuat":"10%"}]})",
                  "Sách||5%|0|0|2000000|100000|line\nGiấy||8%|0|0|4500000|360000|line\n"
                  "Bút||10%|0|0|9000000|900000|line\n",
                  15500000, 1360000},
        LinesCase{"PurchaseAtTenAndEight",
                  R"({"hdhhdvu":[{"ten":"Máy in","thtien":4000000,"ltsuat":"10%"},)"
                  R"({"ten":"Giấy","thtien":6000000,"ltsuat":"8%"}]})",
                  "Máy in||10%|0|0|4000000|400000|line\nGiấy||8%|0|0|6000000|480000|line\n", 10000000, 880000, "10%"},
        // The invoice's own VAT of each rate: each rate's rounding goes to that rate's largest line, also where the
        // rates' roundings cancel out in the invoice's total (5%: 1005 and 2005 give 50.25 and 100.25, the rate
        // 150.5 rounds to 151; 8%: 1020 and 3020 give 81.6 and 241.6, the rate 323.2 rounds to 323).
        LinesCase{
            "EachRatesVatAsTheInvoiceListsIt",
            R"({"hdhhdvu":[{"ten":"a","thtien":1005,"tsuat":"5%"},{"ten":"b","thtien":2005,"tsuat":"5%"},)"
            R"({"ten":"c","thtien":1020,"tsuat":"8%"},{"ten":"d","thtien":3020,"tsuat":"8%"}],)"
            R"("thttltsuat":[{"tsuat":"5%","thtien":3010,"tthue":151},{"tsuat":"8%","thtien":4040,"tthue":323}]})",
            "a||5%|0|0|1005|50|line\nb||5%|0|0|2005|101|line\nc||8%|0|0|1020|82|line\n"
            "d||8%|0|0|3020|241|line\n",
            7050, 474},
        LinesCase{"OnlyNotes", R"({"hdhhdvu":[{"tchat":4,"ten":"Ghi chú"}]})", kWhole},
        LinesCase{"ElementNotAnObject", R"({"hdhhdvu":[7,{"ten":"y","thtien":1000}]})",
                  "|||0|0|0|0|line\ny|||0|0|1000|100|line\n"}),
    [](const auto& info) { return info.param.name; });

// ---- The VAT of each line of an invoice ----

struct VatCase {
  std::string name;
  std::vector<LineVatBasis> lines;
  double invoice_amount;
  double invoice_vat;
  std::vector<double> vat;
  std::vector<ListedRateVat> listed = {};
};

LineVatBasis at(double amount, double percent) { return {.amount = amount, .percent = percent, .own_vat = {}}; }
LineVatBasis own(double amount, double vat, std::optional<double> percent = {}) {
  return {.amount = amount, .percent = percent, .own_vat = vat};
}
LineVatBasis unrated(double amount) { return {.amount = amount, .percent = {}, .own_vat = {}}; }

class LineVat : public ::testing::TestWithParam<VatCase> {};

TEST_P(LineVat, IsEachLinesRateAndAddsUpToTheInvoice) {
  const VatCase& c = GetParam();
  EXPECT_EQ(vat_of_lines(c.lines, c.invoice_amount, c.invoice_vat, c.listed), c.vat);
}

// 10%: 1005 and 2005 give 100.5 and 200.5, rounded once over the rate 301; 8%: 1234 and 4321 give 98.72 and
// 345.68, rounded once 444.4.
const std::vector<LineVatBasis> kTwoRates = {at(1005, 10), at(2005, 10), at(1234, 8), at(4321, 8)};

INSTANTIATE_TEST_SUITE_P(
    Cases, LineVat,
    ::testing::Values(
        VatCase{"EachRatesRoundingGoesToItsLargestLine", kTwoRates, 8565, 745, {101, 200, 99, 345}},
        VatCase{"LinesRoundedOneByOneAddUp", kTwoRates, 8565, 747, {101, 201, 99, 346}},
        VatCase{"AnyOtherRoundingGoesToTheLargestLine", kTwoRates, 8565, 746, {101, 201, 99, 345}},
        VatCase{"TheFirstOfTwoLargestLinesOnATie", {at(1005, 10), at(1005, 10)}, 2010, 201, {100, 101}},
        VatCase{"LoweringAdjustmentIsMinusItsOriginal", {at(-1005, 10), at(-2005, 10)}, -3010, -301, {-101, -200}},
        VatCase{"AHalfDongGoesAwayFromZero", {at(105, 10), at(-105, 10)}, 0, 0, {11, -11}},
        VatCase{
            "ZeroRateAndKctBearNoneOfTheRounding", {at(5000, 0), at(3000, 0), at(1005, 10)}, 9005, 100, {0, 0, 100}},
        VatCase{"OwnVatStandsInWholeDong", {own(996, 99.6), at(1000, 10)}, 1996, 200, {100, 100}},
        VatCase{"UnratedLinesTakeWhatTheRatedLeave",
                {at(1000, 10), unrated(3000), unrated(1000)},
                5000,
                500,
                {100, 300, 100}},
        VatCase{"LinesMissingPartOfTheInvoiceKeepTheirRate", {at(500, 10)}, 1000, 100, {50}},
        VatCase{"LinesMissingPartWithoutARateTakeTheirShare", {unrated(500)}, 1000, 100, {50}},
        VatCase{"AnAdjustmentOfTheVatAloneFollowsTheLinesVat", {at(1000, 10), at(2000, 5)}, 3000, 400, {200, 200}},
        VatCase{"AnAdjustmentOfTheVatAloneWithoutAmountsGoesToTheFirstLine", {at(0, 10), at(0, 8)}, 0, -30, {-30, 0}},
        VatCase{"VatOfLinesThatBearNoneStaysUnplaced", {at(1000, 0), at(1000, 0)}, 2000, 100, {0, 0}},
        VatCase{"AVatThatIsNoNumberPlacesNothing", {at(1005, 10), unrated(100)}, 1105, NAN, {101, 0}},
        VatCase{"NoLines", {}, 1000, 100, {}},
        // The invoice's own VAT by rate decides where each rate's rounding goes, also when the roundings cancel out
        // in its total, as 10% (302 where 301) and 8% (444 where 445) do here.
        VatCase{"EachRatesVatAsListed", kTwoRates, 8565, 746, {101, 200, 99, 346}, {{10, 301}, {8, 445}}},
        VatCase{"ARateListedTwiceIsOneRate",
                kTwoRates,
                8565,
                746,
                {101, 200, 99, 346},
                {{10, 300}, {10, 1}, {8, 445}, {0, 0}}},
        VatCase{"AListingThatIsNotTheInvoicesVatIsLeftAside",
                kTwoRates,
                8565,
                745,
                {101, 200, 99, 345},
                {{10, 301}, {8, 445}}},
        VatCase{
            "ARateListedWithoutLinesPlacesNothing", kTwoRates, 8565, 746, {101, 200, 99, 346}, {{10, 301}, {5, 445}}},
        VatCase{"ARateWhoseLinesGiveTheirVatTakesItsRoundingThere",
                {own(1005, 100, 10), own(2005, 200, 10), at(1234, 8)},
                4244,
                400,
                {100, 201, 99},
                {{10, 301}, {8, 99}}},
        VatCase{"ARatesAdjustmentOfTheVatAloneFollowsItsLinesVat",
                {at(1000, 10), at(3000, 10), at(1000, 8)},
                5000,
                580,
                {125, 375, 80},
                {{10, 500}, {8, 80}}}),
    [](const auto& info) { return info.param.name; });

// The VAT of a whole amount at a whole percent, half away from zero, in integers (apart from the code's doubles).
long long vat_in_integers(long long amount, long long percent) {
  const long long magnitude = (std::llabs(amount) * percent + 50) / 100;
  return amount < 0 ? -magnitude : magnitude;
}

// Invoices as sellers' software writes them, many seeds: 1 to 8 lines at 10, 8, 5 or 0 % (or not subject to VAT),
// amounts in odd đồng, some lowering their original (every amount negative), the invoice's VAT rounded once per rate
// or line by line, and most listing their VAT by rate. Each line is whole and its rate's VAT within half a đồng, but
// for at most one line of each rate; the lines add up to the invoice's VAT; where the invoice lists its VAT by rate,
// or rounds line by line, each rate's lines add up to the invoice's VAT of that rate.
TEST(LineVatOfGeneratedInvoices, IsEachLinesRateAndEachRateIsTheInvoices) {
  constexpr long long kPercents[] = {10, 8, 5, 0, 0};
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto draw = [&](std::uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<long long>(state % n);
  };
  int per_line = 0, per_rate = 0, listed_count = 0, rounded = 0;
  for (int seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE("invoice " + std::to_string(seed));
    const bool lowering = draw(5) == 0;
    const bool line_by_line = draw(2) == 0;
    const bool lists_rates = draw(4) != 0;
    std::vector<LineVatBasis> lines;
    std::map<long long, long long> rate_vat;  // the invoice's VAT of each rate
    std::vector<long long> percents;
    long long amount_sum = 0, vat_sum = 0;
    for (long long n = 1 + draw(8), i = 0; i < n; ++i) {
      const long long percent = kPercents[draw(5)];
      const long long amount = (1 + draw(50'000'000)) * (lowering ? -1 : 1);
      lines.push_back(at(static_cast<double>(amount), static_cast<double>(percent)));
      percents.push_back(percent);
      amount_sum += amount;
      if (line_by_line) rate_vat[percent] += vat_in_integers(amount, percent);
      rounded += (amount * percent) % 100 != 0;
    }
    if (!line_by_line) {
      std::map<long long, long long> amounts;
      for (std::size_t i = 0; i < lines.size(); ++i) amounts[percents[i]] += static_cast<long long>(lines[i].amount);
      for (const auto& [percent, amount] : amounts) rate_vat[percent] = vat_in_integers(amount, percent);
    }
    std::vector<ListedRateVat> listed;
    for (const auto& [percent, vat] : rate_vat) {
      vat_sum += vat;
      if (lists_rates) listed.push_back({static_cast<double>(percent), static_cast<double>(vat)});
    }
    (line_by_line ? per_line : per_rate) += 1;
    listed_count += lists_rates;

    const std::vector<double> vat =
        vat_of_lines(lines, static_cast<double>(amount_sum), static_cast<double>(vat_sum), listed);
    ASSERT_EQ(vat.size(), lines.size());
    std::map<long long, double> got;
    std::map<long long, int> off_rate;
    double total = 0;
    for (std::size_t i = 0; i < vat.size(); ++i) {
      EXPECT_EQ(vat[i], std::trunc(vat[i])) << "line " << i << " holds a fraction of a đồng";
      got[percents[i]] += vat[i];
      total += vat[i];
      const double exact = lines[i].amount * static_cast<double>(percents[i]) / 100;
      if (std::fabs(vat[i] - exact) > 0.5) off_rate[percents[i]] += 1;
    }
    EXPECT_EQ(total, static_cast<double>(vat_sum));
    for (const auto& [percent, vat_of_rate] : rate_vat) {
      if (lists_rates || line_by_line) {
        EXPECT_EQ(got[percent], static_cast<double>(vat_of_rate)) << percent << "%";
      }
      EXPECT_LE(off_rate[percent], 1) << percent << "%";
    }
  }
  EXPECT_GT(per_line, 100);
  EXPECT_GT(per_rate, 100);
  EXPECT_GT(listed_count, 200);
  EXPECT_GT(rounded, 500) << "many lines' VAT is not whole before rounding";
}

struct GroupCase {
  std::string name;
  std::string rate;
  int group;
};

class VatRateGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(VatRateGroup, ClassifiesTheRateAsWritten) { EXPECT_EQ(vat_rate_group(GetParam().rate), GetParam().group); }

INSTANTIATE_TEST_SUITE_P(
    Cases, VatRateGroup,
    ::testing::Values(GroupCase{"TenPercent", "10%", 4}, GroupCase{"TenCommaZero", "10,0", 4},
                      GroupCase{"TenWithBlanks", " 10 % ", 4}, GroupCase{"TenPointZeroZero", "10.00", 4},
                      GroupCase{"TenDotSomething", "10.5", 4}, GroupCase{"Eight", "8", 3},
                      GroupCase{"EightPercent", "8%", 3}, GroupCase{"EightPointFive", "8.5", 3},
                      GroupCase{"Five", "5%", 2}, GroupCase{"Zero", "0%", 1}, GroupCase{"ZeroBare", "0", 1},
                      GroupCase{"FractionReadsAsZeroDot", "0.08", 1}, GroupCase{"Kct", "KCT", 0},
                      GroupCase{"KctInside", "Thuế KCT", 0}, GroupCase{"KhongChiuThue", "Không chịu thuế", 0},
                      GroupCase{"KhongChiuUnaccented", "khong chiu thue", 0}, GroupCase{"Kkknt", "KKKNT", 0},
                      GroupCase{"Letters", "abc", 5}, GroupCase{"Empty", "", 5}, GroupCase{"Blank", "  ", 5},
                      GroupCase{"Twelve", "12%", 5}, GroupCase{"Seven", "7", 5}, GroupCase{"Infinity", "inf", 5}),
    [](const auto& info) { return info.param.name; });

TEST(TaxPeriodText, QuarterMonthOrRange) {
  EXPECT_EQ(tax_period_text("2025-01-01", "2025-03-31"), "Quý 1 năm 2025");
  EXPECT_EQ(tax_period_text("2025-10-01", "2025-12-31"), "Quý 4 năm 2025");
  EXPECT_EQ(tax_period_text("2025-04-01", "2025-04-30"), "Tháng 04 năm 2025");
  EXPECT_EQ(tax_period_text("2025-01-01", "2025-02-28"), "Từ 01/01/2025 đến 28/02/2025");
  EXPECT_EQ(tax_period_text("2024-12-01", "2025-01-31"), "Từ 01/12/2024 đến 31/01/2025");
  EXPECT_EQ(tax_period_text("2024-12-01", "2025-12-31"), "Từ 01/12/2024 đến 31/12/2025");
  EXPECT_EQ(tax_period_text("2025-1-1", "2025-03-31"), "Từ 2025-1-1 đến 31/03/2025");
  EXPECT_EQ(day_month_year(std::string("2024-03-05")), "05/03/2024");
  EXPECT_EQ(day_month_year(std::nullopt), "");
}

}  // namespace

// Invoices added in batches keep their order and their lines point at the kept rows, whose JSON is dropped.
TEST(TemplateInvoices, BatchesKeepTheOrderAndTheLinesPointAtTheKeptRows) {
  const std::string two_lines = R"({"hdhhdvu":[{"ten":"A","thtien":10},{"ten":"B","thtien":20}]})";
  TemplateInvoices read;
  for (int batch = 0; batch < 3; ++batch) {
    std::vector<invoices::HoaDonKemChiTiet> rows;
    for (int k = 0; k < 3; ++k) {
      rows.push_back(invoice_with(k == 1 ? std::optional<std::string>("  ") : two_lines));
      rows.back().so_hd = std::to_string(batch * 3 + k);
    }
    read.add(std::move(rows));
  }
  ASSERT_EQ(read.rows.size(), 9u);
  EXPECT_EQ(read.missing_detail_count, 3u);
  ASSERT_EQ(read.lines.size(), 15u);  // two lines, one whole-invoice line, two lines, in each batch
  std::string order;
  for (const TemplateItemLine& line : read.lines) {
    const auto at = std::find_if(read.rows.begin(), read.rows.end(), [&](const auto& h) { return &h == line.invoice; });
    ASSERT_NE(at, read.rows.end());
    order += at->so_hd + (line.whole_invoice ? "w " : " ");
  }
  EXPECT_EQ(order, "0 0 1w 2 2 3 3 4w 5 5 6 6 7w 8 8 ");
  for (const auto& h : read.rows) EXPECT_FALSE(h.detail_json.has_value());
}

}  // namespace sokara::reports

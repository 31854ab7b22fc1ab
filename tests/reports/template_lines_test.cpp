// The goods lines of the template workbooks, the VAT rate groups and the tax-period text.
#include "reports/template_lines.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/template_workbook.h"
#include "reports/vat_groups.h"

namespace sokara::reports {
namespace {

invoices::HoaDonKemChiTiet invoice_with(std::optional<std::string> detail, double amount = 1000, double tax = 100) {
  invoices::HoaDonKemChiTiet h;
  h.so_hd = "1";
  h.thue_suat = "10%";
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
};

class InvoiceLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(InvoiceLines, AreReadAsWrittenOrMadeFromTheTotals) {
  std::vector<TemplateInvoice> rows;
  rows.push_back(template_invoice(invoice_with(GetParam().detail, GetParam().invoice_amount, GetParam().invoice_tax)));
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
        LinesCase{"RateAsNumber", R"({"hdhhdvu":[{"ten":"x","tsuat":0.08,"thtien":500}]})",
                  "x||0.08|0|0|500|50|line\n"},
        LinesCase{"TextsUntrimmed", R"({"hdhhdvu":[{"ten":" Bút ","dvtinh":""}]})", " Bút |||0|0|0|0|line\n"},
        LinesCase{"LeadingBlankAmountTriesTheNextKey", R"({"hdhhdvu":[{"ten":"x","thtien":" 1,200,000","tien":"7"}]})",
                  "x|||0|0|7|0.7|line\n"},
        LinesCase{"NoAmountAnywhere", R"({"hdhhdvu":[{"ten":"x","thtien":" 12"}]})", "x|||0|0|0|0|line\n"},
        LinesCase{"NoTaxTakesItsShare", R"({"hdhhdvu":[{"ten":"x","thtien":500}]})", "x|||0|0|500|50|line\n"},
        LinesCase{"NoTaxWithoutInvoiceAmount", R"({"hdhhdvu":[{"ten":"x","thtien":500}]})", "x|||0|0|500|0|line\n", 0},
        LinesCase{"ZeroRateLineTakesNoShare",
                  R"({"hdhhdvu":[{"ten":"x","thtien":500,"tsuat":"0%","tthue":0},)"
                  R"({"ten":"y","thtien":500,"tsuat":"KCT"}]})",
                  "x||0%|0|0|500|0|line\ny||KCT|0|0|500|0|line\n"},
        LinesCase{"NegativeTaxTakesItsShare", R"({"hdhhdvu":[{"ten":"x","thtien":200,"tthue":-3}]})",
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
        LinesCase{"OnlyNotes", R"({"hdhhdvu":[{"tchat":4,"ten":"Ghi chú"}]})", kWhole},
        LinesCase{"ElementNotAnObject", R"({"hdhhdvu":[7,{"ten":"y","thtien":1000}]})",
                  "|||0|0|0|0|line\ny|||0|0|1000|100|line\n"}),
    [](const auto& info) { return info.param.name; });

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

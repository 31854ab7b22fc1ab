// The VAT sheets of the template workbook on months whose invoices mix their rates line by line (10, 8, 5 and 0 %,
// not subject to VAT, not declared), as the stand-in portal serves them under several seeds, with lowering
// adjustments, trade discounts, prices in odd đồng and sellers that round each rate's VAT once or each line's: booked
// by the system's own writers, exported and read back. Each line of every VAT sheet carries its own rate's VAT in
// whole đồng, each invoice's lines of one rate add up to that rate's VAT as the invoice's goods lines give it
// (worked out here in integers from the stored lines), and the sheets' totals are the books' 333x / 133x and the VAT
// list's.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/booked_month.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::testing {
namespace {

// The rate group a sheet lists a rate in, from the rate as the portal writes it or as a sheet prints it ("10%",
// "10", "KCT%", ...): "10", "8", "5", "0" or "KCT" (not declared, KKKNT, is listed with KCT); "" for anything else.
std::string group_of(std::string rate) {
  while (!rate.empty() && rate.back() == '%') rate.pop_back();
  if (rate == "KCT" || rate == "KKKNT") return "KCT";
  if (rate == "10" || rate == "8" || rate == "5" || rate == "0") return rate;
  return "";
}

long long percent_of(const std::string& group) { return group == "KCT" ? 0 : std::stoll(group); }

// The VAT of a whole amount at a whole percent, half away from zero.
long long vat_at(long long amount, long long percent) {
  const long long magnitude = (std::llabs(amount) * percent + 50) / 100;
  return amount < 0 ? -magnitude : magnitude;
}

// Of one invoice, by rate group: the VAT its goods lines give that rate.
using RateVat = std::map<std::string, long long>;

// One line of a VAT sheet: its invoice ("series/number"), rate group, amount and VAT.
struct SheetLine {
  std::string invoice;
  std::string group;
  double amount = 0;
  double vat = 0;
};

// The column letters of the zero-based column `index`.
std::string letters(std::size_t index) {
  std::string out;
  for (++index; index > 0; index = (index - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (index - 1) % 26));
  return out;
}

// The lines of a layout sheet (header in row 1), read by the names of its columns.
std::vector<SheetLine> layout_lines(const XlsxSheet& sheet, const std::string& series, const std::string& number,
                                    const std::string& rate, const std::string& amount, const std::string& vat) {
  const std::vector<std::string> header = sheet.row_texts(1);
  const auto col = [&](const std::string& name) {
    const auto at = std::find(header.begin(), header.end(), name);
    EXPECT_NE(at, header.end()) << sheet.name << " has no column " << name;
    return letters(static_cast<std::size_t>(at - header.begin()));
  };
  const std::string s = col(series), n = col(number), r = col(rate), a = col(amount), v = col(vat);
  std::vector<SheetLine> out;
  for (std::uint32_t row = 2; row <= sheet.last_row(); ++row) {
    const std::string at = std::to_string(row);
    out.push_back({sheet.text(s + at) + "/" + sheet.text(n + at), group_of(sheet.text(r + at)), sheet.number(a + at),
                   sheet.number(v + at)});
  }
  return out;
}

// The lines of "Vat": one table from row 13, the group's label in M.
std::vector<SheetLine> combined_lines(const XlsxSheet& sheet) {
  std::vector<SheetLine> out;
  for (std::uint32_t row = 13;
       sheet.cell("A" + std::to_string(row)) && sheet.cell("A" + std::to_string(row))->kind == XlsxCell::Kind::Number;
       ++row) {
    const std::string at = std::to_string(row);
    out.push_back({sheet.text("C" + at) + "/" + sheet.text("D" + at), group_of(sheet.text("M" + at)),
                   sheet.number("I" + at), sheet.number("J" + at)});
  }
  return out;
}

// The lines of "Vatra" or "Vatvao", section by section from row 14; each section's "Tổng" row holds the sums of its
// lines.
std::vector<SheetLine> section_lines(const XlsxSheet& sheet) {
  std::vector<SheetLine> out;
  std::string group;
  double amount = 0, vat = 0;
  int sections = 0;
  for (std::uint32_t row = 14; row <= sheet.last_row(); ++row) {
    const std::string at = std::to_string(row);
    const std::string a = sheet.text("A" + at);
    if (a.starts_with("Tổng doanh thu") || a.starts_with("Tổng giá trị")) break;
    if (a == "Tổng") {
      EXPECT_EQ(sheet.number("I" + at), amount) << sheet.name << " " << group << " subtotal";
      EXPECT_EQ(sheet.number("J" + at), vat) << sheet.name << " " << group << " subtotal";
      amount = vat = 0;
      ++sections;
    } else if (sheet.cell("A" + at) && sheet.cell("A" + at)->kind == XlsxCell::Kind::Number) {
      out.push_back(
          {sheet.text("C" + at) + "/" + sheet.text("D" + at), group, sheet.number("I" + at), sheet.number("J" + at)});
      amount += out.back().amount;
      vat += out.back().vat;
    } else if (a.find("không chịu thuế") != std::string::npos) {
      group = "KCT";
    } else {
      const std::size_t pct = a.rfind('%');
      const std::size_t space = a.rfind(' ', pct);
      group = pct == std::string::npos || space == std::string::npos ? "?" : a.substr(space + 1, pct - space - 1);
    }
  }
  EXPECT_EQ(sections, 5) << sheet.name;
  return out;
}

struct Case {
  std::string name;
  std::string seed;  // the stand-in's mixed-rate draws
  std::vector<Writer> writers;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " (seed " << c.seed << ")"; }

class VatByRate : public BookedMonthTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    download(kMonthFrom, kMonthTo, {}, Json{{"mixed_rates", GetParam().seed}}.dump());
  }

  // The VAT by rate of each counted invoice of `mst` dated in the month in direction `chieu`, by "series/number",
  // worked out from its stored goods lines alone: a trade discount lowers its rate, a note has none; where the lines
  // give their VAT a rate's is theirs added up, else the rate's amount at the rate, rounded once. Each is held against
  // the invoice's own VAT by rate (thttltsuat) and their sum against its VAT.
  std::map<std::string, RateVat> invoice_rates(const std::string& mst, const std::string& chieu) {
    std::string uncounted = "0";
    for (const std::string& id : uncounted_invoice_ids(mst)) uncounted += "," + id;
    std::map<std::string, RateVat> out;
    for (const std::string& row : rows(fmt::format(
             "SELECT h.ky_hieu_hd || '/' || h.so_hd || char(9) || h.tien_thue || char(9) || d.detail_json"
             " FROM hoa_don h JOIN hoa_don_detail d ON d.hoa_don_id = h.id WHERE h.mst_cty = '{}' AND h.chieu = '{}'"
             " AND h.ngay_hd BETWEEN '{}' AND '{}' AND h.id NOT IN ({})",
             mst, chieu, kMonthFrom, kMonthTo, uncounted))) {
      const std::size_t tab = row.find('\t'), tab2 = row.find('\t', tab + 1);
      const std::string key = row.substr(0, tab);
      const double tien_thue = std::stod(row.substr(tab + 1, tab2 - tab - 1));
      const Json invoice = Json::parse(row.substr(tab2 + 1));
      std::map<std::string, long long> amounts, given;
      bool line_by_line = false;
      for (const Json& line : invoice.at("hdhhdvu")) {
        const int kind = line.value("tchat", 1);
        if (kind == 4) continue;
        const std::string group = group_of(line.at("tsuat").get<std::string>());
        EXPECT_FALSE(group.empty()) << key << " " << line.dump();
        const long long sign = kind == 3 ? -1 : 1;
        amounts[group] += sign * line.at("thtien").get<long long>();
        if (line.contains("tthue")) {
          line_by_line = true;
          given[group] += sign * line.at("tthue").get<long long>();
        }
      }
      RateVat& rates = out[key];
      long long sum = 0;
      for (const auto& [group, amount] : amounts) {
        rates[group] = line_by_line ? given[group] : vat_at(amount, percent_of(group));
        sum += rates[group];
        if (!line_by_line && group != "KCT" && group != "0") {
          // Rounded once over the rate, not line by line: a rounding the sheets must not lose.
          long long one_by_one = 0;
          for (const Json& line : invoice.at("hdhhdvu")) {
            if (line.value("tchat", 1) == 4 || group_of(line.at("tsuat").get<std::string>()) != group) continue;
            one_by_one +=
                (line.value("tchat", 1) == 3 ? -1 : 1) * vat_at(line.at("thtien").get<long long>(), percent_of(group));
          }
          rounded_once_ += one_by_one != rates[group];
        }
      }
      EXPECT_EQ(static_cast<double>(sum), tien_thue) << key;
      RateVat listed;
      for (const Json& rate : invoice.at("thttltsuat")) {
        listed[group_of(rate.at("tsuat").get<std::string>())] += rate.at("tthue").get<long long>();
      }
      EXPECT_EQ(listed, rates) << key << ": the invoice's own VAT by rate";
      if (rates.size() >= 3) ++three_rates_;
      if (line_by_line) ++line_by_line_;
      if (sum < 0) ++lowering_;
    }
    return out;
  }

  // Every line of `lines` is whole đồng and its rate's VAT within half a đồng, but for at most one line of each rate
  // of an invoice (which takes the invoice's rounding); the lines of each rate of each invoice add up to what the
  // invoice's goods lines give that rate; every invoice and rate of `expected` is in the sheet.
  void expect_lines_at_their_rates(const std::string& sheet, const std::vector<SheetLine>& lines,
                                   const std::map<std::string, RateVat>& expected) {
    SCOPED_TRACE(sheet);
    std::map<std::string, RateVat> got;
    std::map<std::string, std::map<std::string, int>> off_rate;
    for (const SheetLine& line : lines) {
      ASSERT_FALSE(line.group.empty()) << line.invoice;
      EXPECT_EQ(line.vat, std::trunc(line.vat)) << line.invoice << " " << line.group << ": a fraction of a đồng";
      EXPECT_EQ(line.amount, std::trunc(line.amount)) << line.invoice << " " << line.group;
      got[line.invoice][line.group] += static_cast<long long>(line.vat);
      const double exact = line.amount * static_cast<double>(percent_of(line.group)) / 100;
      if (std::fabs(line.vat - exact) > 0.5) off_rate[line.invoice][line.group] += 1;
      lines_seen_.insert(line.group);
    }
    EXPECT_EQ(got, expected);
    for (const auto& [invoice, groups] : off_rate) {
      for (const auto& [group, n] : groups) EXPECT_LE(n, 1) << invoice << " " << group << "%: lines off their rate";
    }
  }

  long long rounded_once_ = 0;
  int three_rates_ = 0, line_by_line_ = 0, lowering_ = 0;
  std::set<std::string> lines_seen_;
};

TEST_P(VatByRate, EveryVatSheetGivesEachLineItsRatesVatAndTotalsTheBooks) {
  book_in_order(GetParam().writers);
  for (const char* mst : kMonthCompanies) {
    for (const std::string chieu : {"ban_ra", "mua_vao"}) {
      SCOPED_TRACE(std::string(mst) + " " + chieu);
      const std::map<std::string, RateVat> expected = invoice_rates(mst, chieu);
      ASSERT_FALSE(expected.empty());
      TempDir out;
      const XlsxBook book = template_workbook(mst, chieu, out);
      if (chieu == "ban_ra") {
        expect_lines_at_their_rates("Vatra", section_lines(book.sheet("Vatra")), expected);
        expect_lines_at_their_rates("Vat", combined_lines(book.sheet("Vat")), expected);
        expect_lines_at_their_rates("BR", layout_lines(book.sheet("BR"), "Số seri", "Số hđ", "TS", "Tiền", "Thuế"),
                                    expected);
        expect_lines_at_their_rates(
            "smartHD", layout_lines(book.sheet("smartHD"), "SR_HD", "SO_HD", "TS_GTGT", "TTVND", "THUEVND"), expected);
      } else {
        expect_lines_at_their_rates("Vatvao", section_lines(book.sheet("Vatvao")), expected);
        expect_lines_at_their_rates("MV", layout_lines(book.sheet("MV"), "Số seri", "Số hđ", "TS", "Tiền", "Thuế"),
                                    expected);
        expect_lines_at_their_rates(
            "smartBN", layout_lines(book.sheet("smartBN"), "SR_HD", "SO_HD", "TS_GTGT", "TTVND", "THUEVND"), expected);
      }
      expect_lines_at_their_rates(
          "Bangke", layout_lines(book.sheet("Bangke"), "Số seri", "Số", "Thuế suất", "Tiền", "Thuế"), expected);
    }
    // The sheets' totals are the books' 333x / 133x, the counted invoices' VAT and the VAT list's.
    expect_vat_sheets_agree(mst);
  }
  // What the months are drawn for.
  EXPECT_EQ(lines_seen_, (std::set<std::string>{"0", "10", "5", "8", "KCT"}));
  EXPECT_GT(std::stoi(value("SELECT COUNT(*) FROM hoa_don_detail WHERE detail_json LIKE '%\"tsuat\":\"KKKNT\"%'")), 0)
      << "lines not declared (KKKNT)";
  EXPECT_GT(three_rates_, 10) << "invoices with three rates or more";
  EXPECT_GT(line_by_line_, 10) << "invoices whose lines give their VAT";
  EXPECT_GT(rounded_once_, 2) << "rates rounded once over their lines, not as the lines round";
  EXPECT_GT(lowering_, 0) << "lowering adjustments";
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, VatByRate,
    ::testing::Values(
        Case{"VouchersFirst", "mua-xuan", {Writer::InvoiceVouchers, Writer::AutoJournal, Writer::StockReceipts}},
        Case{"AutoJournalFirst", "he-2025", {Writer::AutoJournal, Writer::InvoiceVouchers, Writer::BatchStockSync}},
        Case{"BatchPosting", "thu-7", {Writer::BatchPosting, Writer::StockReceipts}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::testing

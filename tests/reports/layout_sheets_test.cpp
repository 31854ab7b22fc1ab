// The import layout sheets of the template workbook (BR, MV, Bangke, smartHD, smartBN) read back with the XLSX
// inspector: column lists, placeholder and unfilled columns, cell kinds and styles, stripes, frozen header, notes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <variant>

#include "reports/layout_sheet.h"
#include "reports/sheet_bangke.h"
#include "reports/sheet_br.h"
#include "reports/sheet_smart.h"
#include "sheet_fixture.h"

namespace sokara::reports {
namespace {

using sheet_test::invoice;
using sheet_test::line;
using sheet_test::written;
using testing::XlsxSheet;
using Row = std::vector<std::string>;

// The describe() text of a header cell, compared as a whole, so any added or lost attribute shows
// up.
constexpr const char* kHeader = "bold color=FFFFFF fill=1E3A5F border align=center vertical=center";

// The header row's texts.
Row header_of(const XlsxSheet& s) { return s.row_texts(1); }

// Whether every cell of a data row that holds a text carries no style, numbers "#,##0" only.
void expect_layout_cell_styles(const XlsxSheet& s) {
  for (const auto& [ref, cell] : s.cells) {
    // A reference without digits names no row, and a blank cell has no value for a style rule to
    // apply to; both are passed over.
    if (ref.find_first_of("0123456789") == std::string::npos || cell.kind == testing::XlsxCell::Kind::Blank) continue;
    // What follows the column letters is the row, and it is compared in full, so A10 gives "10"
    // and is not mistaken for the header.
    const bool header = ref.substr(ref.find_first_of("0123456789")) == "1";
    if (header) {
      EXPECT_EQ(cell.style.describe(), kHeader) << ref;
    } else if (cell.kind == testing::XlsxCell::Kind::Text) {
      // Text cells must use the default style itself, index 0; the stripes are set on the row and
      // not on its cells.
      EXPECT_EQ(cell.style_index, 0) << ref;
    } else {
      EXPECT_EQ(cell.style.describe(), "format=#,##0") << ref;
    }
  }
}

// The rule ignores case and blanks at either end. After "col" there may be nothing, or an
// underscore followed by digits or by nothing; a letter after the digits, as in col_1a, makes it a
// real column.
TEST(LayoutColumns, PlaceholdersAreColAndColUnderscoreDigits) {
  const std::pair<const char*, bool> cases[] = {{"col", true},    {"COL", true},  {"Col", true},      {"col_7", true},
                                                {"COL_11", true}, {"col_", true}, {" col_12 ", true}, {"col_1a", false},
                                                {"colx", false},  {"Id", false},  {"TENDM", false},   {"co l", false}};
  for (const auto& [name, placeholder] : cases) EXPECT_EQ(is_placeholder_column(name), placeholder) << name;

  // Broken JSON, and valid JSON that is not an array, both give an empty list, so a caller sees no
  // columns instead of an exception.
  EXPECT_TRUE(parse_layout_columns("[\"a\", oops").empty());
  EXPECT_TRUE(parse_layout_columns("{\"a\":1}").empty());
  EXPECT_EQ(
      drop_placeholder_columns(parse_layout_columns(kBrColumns)),
      (Row{"Id",      "Mã ct",  "Ngày ct", "Ký hiệu mẫu", "Số seri",  "Số hđ",  "Mã hàng",   "Tên hàng", "Tk nợ",
           "Tk có",   "Tk nợ2", "Tk có2",  "Mã đt nợ",    "Mã đt có", "Mã kho", "Mã ctrình", "Đvt",      "Số lượng",
           "Đơn giá", "CK",     "Tiền",    "TS",          "Thuế",     "Mst",    "Tên",       "Địa chỉ"}));
  // 50 names are listed and 26 survive above, so 24 of them are placeholders.
  EXPECT_EQ(parse_layout_columns(kBrColumns).size(), 50u);
  EXPECT_EQ(parse_layout_columns(kBangkeColumns).size(), 37u);
  const Row smart = parse_layout_columns(kSmartColumns);
  // The size is asserted because the fixed indexes below would otherwise read past the end of a
  // shorter list.
  ASSERT_EQ(smart.size(), 255u);
  EXPECT_EQ(smart[149], "GUID");
  EXPECT_EQ(smart[150], "col");
  EXPECT_EQ(smart[254], "col_105");
  // The 105 names from index 150 to 254 go, which leaves 150, and the three upper-case ones bring
  // it to 147.
  EXPECT_EQ(drop_placeholder_columns(smart).size(), 147u);  // COL_11 to COL_13 go as well

  // Three widths occur: 8 for narrow columns such as the tax rate, 32 for names and addresses, and
  // 14 for the rest tried here.
  EXPECT_EQ(layout_column_width("TS_GTGT"), 8);
  EXPECT_EQ(layout_column_width("DIACHI_NGD"), 32);
  EXPECT_EQ(layout_column_width("Tên vt"), 32);
  EXPECT_EQ(layout_column_width("Số hđ"), 14);
}

TEST(LayoutSheet, RowsNamingTheirCellsInAnyOrderFillTheirColumns) {
  // Generated rows: each names some of the layout's columns and some it does not show, in its own order, a few twice
  // (the last one holds), with names that are the column list's own texts or equal texts elsewhere. Expected: the
  // columns some row fills, in the list's order, and each cell as the row's last word on it.
  static constexpr std::string_view kNames[] = {"Id", "Tên", "Số lượng", "Tiền", "Mã", "col_3", "Ghi chú", "X"};
  // The list and the row names overlap without matching: "col" and "Không có" are named by no row,
  // while rows also use "Ghi chú" and "X", which the list lacks and which must be left out without
  // harm.
  const std::vector<std::string> list = {"Id", "col", "Tên", "Số lượng", "Tiền", "Mã", "col_3", "Không có"};
  // The same names at other addresses, so that a lookup which compared pointers instead of text
  // would miss them.
  const std::vector<std::string> other_copies(std::begin(kNames), std::end(kNames));
  using Cell = std::variant<std::monostate, std::string, double>;
  // Each row is kept as data (name index and cell) so that the rows under test and the expected
  // result are built from the same source.
  std::vector<std::vector<std::pair<std::size_t, Cell>>> rows;
  // The starting value may be any number but 0, from which xorshift would yield nothing but zeros.
  std::uint64_t x = 977;  // xorshift: the same rows on every run
  const auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
  for (int k = 0; k < 300; ++k) {
    std::vector<std::pair<std::size_t, Cell>> cells;
    for (std::uint64_t n = next() % 10; n > 0; --n) {
      const std::size_t name = next() % std::size(kNames);
      // Index 3 is "Tiền". Keeping it out of the first 250 rows means the column is found only if
      // the search goes beyond them.
      if (name == 3 && k < 250) continue;  // "Tiền" only in the last rows
      switch (next() % 3) {
        case 0:
          cells.emplace_back(name, std::monostate{});
          break;
        case 1:
          // About one text in four is empty, so a name can be mentioned with a text and still not
          // be filled.
          cells.emplace_back(name, next() % 4 ? "t" + std::to_string(next() % 100) : std::string());
          break;
        default:
          cells.emplace_back(name, static_cast<double>(next() % 1000));
      }
    }
    rows.push_back(std::move(cells));
  }
  // Builds row k afresh on each call. It is used twice, once to find the filled columns and once
  // to write the sheet, so it must give the same row both times.
  const LayoutRowAt row_at = [&](std::size_t k) {
    LayoutRow row;
    for (const auto& [name, cell] : rows[k]) {
      // Odd rows name their columns through the literals and even rows through the copies, so both
      // kinds of address are tried.
      const std::string_view shown_name = k % 2 ? kNames[name] : std::string_view(other_copies[name]);
      if (const auto* text = std::get_if<std::string>(&cell)) {
        row.text(shown_name, *text);
      } else if (const auto* number = std::get_if<double>(&cell)) {
        row.number(shown_name, *number);
      } else {
        row.empty(shown_name);
      }
    }
    return row;
  };
  // The oracle: each row's last word on each name, and the listed names some row fills.
  std::vector<std::map<std::string, std::string>> expected(rows.size());
  std::set<std::string> filled;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    for (const auto& [name, cell] : rows[k]) {
      // The reference reaches the row's single entry for that name, so a later cell overwrites an
      // earlier one: "t5" followed by an empty cell ends up empty.
      std::string& shown = expected[k][std::string(kNames[name])];
      shown = std::holds_alternative<double>(cell)        ? fmt::format("{}", std::get<double>(cell))
              : std::holds_alternative<std::string>(cell) ? std::get<std::string>(cell)
                                                          : std::string();
    }
    // This runs after the row is complete, so a value that was overwritten by an empty one does
    // not count as filling the column. The number 0 becomes "0" and does count.
    for (const auto& [name, shown] : expected[k]) {
      if (!shown.empty()) filled.insert(name);
    }
  }
  std::vector<std::string> columns_expected;
  for (const std::string& name : list) {
    // Placeholders go even when they are filled: rows do write to col_3, yet it must not appear.
    if (!is_placeholder_column(name) && filled.contains(name)) columns_expected.push_back(name);
  }
  // Guards the generator: if no late row had filled "Tiền", the search beyond row 250 would go
  // untested while everything still passed.
  ASSERT_TRUE(std::find(columns_expected.begin(), columns_expected.end(), "Tiền") != columns_expected.end());

  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "Sinh ra",
      [&](auto& book, auto& sheet, auto&) {
        // The full list is passed in, placeholders included, and the surviving columns are settled
        // before the first cell is written, since the header needs them.
        const LayoutColumns columns(drop_unfilled_columns(list, rows.size(), row_at));
        return write_layout_sheet(book, sheet, columns, rows.size(), row_at);
      },
      notes);
  EXPECT_EQ(header_of(s), columns_expected);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    Row want;
    for (const std::string& name : columns_expected)
      want.push_back(expected[k].contains(name) ? expected[k][name] : "");
    // Row k of the data stands in sheet row k + 2, below the single header row and counting from
    // 1.
    Row got = s.row_texts(static_cast<std::uint32_t>(k + 2));
    // Brings the row to the header's length, so empty cells missing at its end compare as empty
    // texts.
    got.resize(want.size());
    EXPECT_EQ(got, want) << "row " << k;
  }
}

TEST(LayoutSheet, LongSheetsFindColumnsFilledInAnyRowOfThem) {
  // Long sheets are looked at in ranges side by side: a name filled in one row only, at either end or in the middle,
  // in a range's first or last row, is found as a plain walk over the rows finds it.
  const std::vector<std::string> list = {"Đầu", "Cuối", "Giữa", "Rỗng", "Số", "Biên"};
  struct Case {
    const char* name;
    std::size_t rows;
  };
  // The lengths are 100, 24581 and 90001 rows, so the same placement of filled cells is tried with
  // different divisions of the work.
  for (const Case& c : {Case{"MotDoan", 100}, Case{"BaDoan", 3 * 8192 + 5}, Case{"BonDoanLaNhieuNhat", 90001}}) {
    const std::size_t boundary = c.rows / 2;  // where two ranges meet when there are two or four of them
    const LayoutRowAt row_at = [&](std::size_t k) {
      LayoutRow row;
      if (k == 0) row.text("Đầu", "x");
      // Written as k + 1 == c.rows to avoid subtracting from an unsigned count.
      if (k + 1 == c.rows) row.text("Cuối", "y");
      // A single 0 must keep its column: a number fills a cell whatever its value.
      if (k == c.rows / 3) row.number("Giữa", 0);
      // With 100 rows, row 49 gets "z" and row 50 an empty text. The column is therefore filled by
      // the row just before the middle alone, and is lost if a range leaves out its last row.
      if (k == boundary || k + 1 == boundary) row.text("Biên", k == boundary ? "" : "z");
      // Named in every row but with nothing in it, so this column has to go.
      row.text("Rỗng", "");
      row.number("Số", static_cast<double>(k));
      return row;
    };
    std::vector<std::string> expected;
    for (const std::string& name : list) {
      bool filled = false;
      // The plain walk stops at the first row that fills the name, asking LayoutRow itself what
      // filling means.
      for (std::size_t k = 0; k < c.rows && !filled; ++k) filled = row_at(k).fills(name);
      if (filled) expected.push_back(name);
    }
    // Fixes the outcome in writing as well; otherwise an error in fills() could mislead the walk
    // and the function under test in the same way.
    EXPECT_EQ(expected, (std::vector<std::string>{"Đầu", "Cuối", "Giữa", "Số", "Biên"})) << c.name;
    EXPECT_EQ(drop_unfilled_columns(list, c.rows, row_at), expected) << c.name;
  }
}

TEST(LayoutRates, TsDropsPercentAndBangkeAddsIt) {
  // Each entry gives the stored rate, then the form without and with the percent sign. Outer
  // blanks go in both; "5%%" loses both signs or keeps both, an inner blank stays in "8 %", and an
  // empty rate does not turn into a lone "%". Nothing is calculated: "0.08" stays 0.08.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"10%", "10", "10%"}, {" 8 % ", "8", "8 %"}, {"8", "8", "8%"},    {"KCT", "KCT", "KCT%"},
      {"", "", ""},         {"  ", "", ""},        {"5%%", "5", "5%%"}, {"0.08", "0.08", "0.08%"}};
  for (const auto& [rate, ts, bangke] : cases) {
    EXPECT_EQ(rate_without_percent(rate), ts) << rate;
    EXPECT_EQ(rate_with_percent(rate), bangke) << rate;
  }
}

// Two invoices: 1234 dated 5 March 2025 with two lines, and one without id, date or addresses with one line.
struct ThreeLines {
  // The constructor completes both invoices before handing them to line(); keep that order so that
  // the lines are made from the finished values.
  TemplateInvoice a = invoice("7", "2025-03-05"), b = invoice("8", std::nullopt);
  std::vector<TemplateItemLine> lines;
  ThreeLines() {
    a.id = 1234;
    a.dia_chi_nguoi_mua = "12 Lê Lợi";
    a.dia_chi_nguoi_ban = "3 Hàng Bài";
    a.dong_tien = "USD";
    a.ty_gia = 25000;
    a.ket_qua_kiem_tra = "Hợp lệ có mã";
    // A currency of one blank, not an empty one: the Bangke sheet must treat it as missing and
    // show VND.
    b.dong_tien = " ";
    b.hinh_thuc_tt.reset();
    // The rates cover the three kinds the sheets tell apart: a percentage, a word, and none. The
    // unit, quantity and price below are set on the first line alone, so the others show the
    // defaults: an empty unit and zeros.
    lines = {line(a, "Giấy A4", "10%", 1000000, 100000), line(a, "Rau", "KCT", 50000, 0), line(b, "Bút", "", 3000, 0)};
    lines[0].unit = "Ram";
    lines[0].quantity = 2;
    lines[0].unit_price = 12.5;
  }
};

TEST(BrSheet, OneRowPerGoodsLineInTheTwentySixColumnsLeft) {
  const ThreeLines data;
  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "BR", [&](auto& book, auto& sheet, auto& n) { return write_sheet_br(book, sheet, data.lines, n); }, notes);
  EXPECT_EQ(header_of(s), drop_placeholder_columns(parse_layout_columns(kBrColumns)));
  // Fields of the invoice (id, date, number, buyer) are repeated on each of its lines; goods,
  // unit, amounts and rate come from the line. The rate loses its percent sign, so 10% is written
  // as 10.
  EXPECT_EQ(s.row_texts(2), (Row{"1234",     "HD",   "05/03/2025", "1",          "C24TAA",
                                 "7",        "",     "Giấy A4",    "632",        "1561",
                                 "",         "5111", "",           "",           "",
                                 "",         "Ram",  "2",          "12.5",       "",
                                 "1000000",  "10",   "100000",     "0100109106", "Công ty TNHH Minh Phát",
                                 "12 Lê Lợi"}));
  EXPECT_EQ(s.row_texts(3), (Row{"1234",     "HD",   "05/03/2025", "1",          "C24TAA",
                                 "7",        "",     "Rau",        "632",        "1561",
                                 "",         "5111", "",           "",           "",
                                 "",         "",     "0",          "0",          "",
                                 "50000",    "KCT",  "0",          "0100109106", "Công ty TNHH Minh Phát",
                                 "12 Lê Lợi"}));
  // No id: the position + 1; no date, no rate, no address: blank.
  EXPECT_EQ(s.row_texts(4), (Row{"3",    "HD",   "",    "1",          "C24TAA",
                                 "8",    "",     "Bút", "632",        "1561",
                                 "",     "5111", "",    "",           "",
                                 "",     "",     "0",   "0",          "",
                                 "3000", "",     "0",   "0100109106", "Công ty TNHH Minh Phát",
                                 ""}));
  // Empty values must leave no cell at all. Comparing texts alone would not show this, as a blank
  // cell also reads as "".
  for (const char* blank : {"C4", "G2", "K2", "M2", "N2", "O2", "P2", "T2", "V4", "Z4"}) {
    EXPECT_EQ(s.cell(blank), nullptr) << blank;
  }
  EXPECT_EQ(s.cell("A2")->style.describe(), "format=#,##0");
  EXPECT_EQ(s.cell("I2")->kind, testing::XlsxCell::Kind::Text);  // accounts are texts
  expect_layout_cell_styles(s);
  EXPECT_EQ(s.rows.at(2).style->describe(), "fill=F5F7FA");
  // The stripe falls on every other data row, starting with the first. Row 3 may be absent from
  // the map or be there without a style; both mean no stripe.
  EXPECT_FALSE(s.rows.count(3) && s.rows.at(3).style);
  EXPECT_EQ(s.rows.at(4).style->describe(), "fill=F5F7FA");
  EXPECT_EQ(s.frozen_rows, 1u);
  EXPECT_EQ(s.frozen_cols, 0u);
  EXPECT_EQ(s.widths.at("A"), 8);
  EXPECT_EQ(s.widths.at("H"), 32);
  EXPECT_EQ(s.widths.at("V"), 8);
  EXPECT_EQ(s.widths.at("Z"), 32);
  EXPECT_EQ(s.widths.at("B"), 14);
  EXPECT_EQ(notes, Row{"BR: 3 dòng, 26 cột (đã bỏ col_N trống)."});
}

// The purchase side differs in its voucher code and accounts, and takes the tax code, name and
// address from the seller.
TEST(MvSheet, TheSameLayoutWithThePurchaseAccountsAndTheSeller) {
  const ThreeLines data;
  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "MV", [&](auto& book, auto& sheet, auto& n) { return write_sheet_mv(book, sheet, data.lines, n); }, notes);
  EXPECT_EQ(s.row_texts(2), (Row{"1234",      "HDM", "05/03/2025", "1",          "C24TAA",
                                 "7",         "",    "Giấy A4",    "1561",       "331",
                                 "1331",      "331", "",           "",           "",
                                 "",          "Ram", "2",          "12.5",       "",
                                 "1000000",   "10",  "100000",     "0312345675", "Công ty Cổ phần Hòa Bình",
                                 "3 Hàng Bài"}));
  // The tax account is written even on a line with no rate and no tax.
  EXPECT_EQ(s.text("K4"), "1331");
  EXPECT_EQ(s.cell("Z4"), nullptr);
  EXPECT_EQ(notes, Row{"MV: 3 dòng, 26 cột theo cấu trúc BR mua vào."});

  // Without lines: the header alone, frozen.
  notes.clear();
  const XlsxSheet empty = written(
      "MV", [&](auto& book, auto& sheet, auto& n) { return write_sheet_mv(book, sheet, {}, n); }, notes);
  // Without lines the 26 columns stay, because this layout does not drop unfilled ones; the smart
  // layouts do.
  EXPECT_EQ(empty.last_row(), 1u);
  EXPECT_EQ(empty.frozen_rows, 1u);
  EXPECT_EQ(notes, Row{"MV: 0 dòng, 26 cột theo cấu trúc BR mua vào."});
}

TEST(BangkeSheet, TheThirtySevenColumnsOfBothDirections) {
  ThreeLines data;
  // A rate with blanks and no sign checks that it is trimmed before the sign is added: the cell
  // reads "8%". The tax amount stays at 100000, so it is taken from the line and not worked out
  // again.
  data.lines[0].rate_text = " 8 ";
  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "Bangke", [&](auto& book, auto& sheet, auto& n) { return write_sheet_bangke(book, sheet, data.lines, n); },
      notes);
  EXPECT_EQ(header_of(s), parse_layout_columns(kBangkeColumns));
  // The values below reach column 29, and these eight empty texts complete the 37 columns.
  const Row tail(8, "");
  Row first = {"1",
               "C24TAA",
               "7",
               "05/03/2025",
               "3",
               "2025",
               "Công ty TNHH Minh Phát",
               "0100109106",
               "",
               "Giấy A4",
               "Ram",
               "2",
               "12.5",
               "1000000",
               "8%",
               "100000",
               "",
               "",
               "1",
               "12 Lê Lợi",
               "USD",
               "25000",
               "TM/CK",
               "",
               "",
               "",
               "",
               "Hợp lệ",
               "Đã cấp mã hóa đơn"};
  first.insert(first.end(), tail.begin(), tail.end());
  EXPECT_EQ(s.row_texts(2), first);
  // The sign is added to a rate that is a word as well.
  EXPECT_EQ(s.text("O3"), "KCT%");
  // No date: blank day, month and year 0; blank currency "VND", no rate 1, no payment method blank.
  Row third = {"1",
               "C24TAA",
               "8",
               "",
               "0",
               "0",
               "Công ty TNHH Minh Phát",
               "0100109106",
               "",
               "Bút",
               "",
               "0",
               "0",
               "3000",
               "",
               "0",
               "",
               "",
               "1",
               "",
               "VND",
               "1",
               "",
               "",
               "",
               "",
               "",
               "Hợp lệ",
               "Đã cấp mã hóa đơn"};
  third.insert(third.end(), tail.begin(), tail.end());
  EXPECT_EQ(s.row_texts(4), third);
  EXPECT_EQ(s.cell("F2")->style.describe(), "format=#,##0");
  // The month of an undated invoice is a real number 0, not an empty or text cell.
  EXPECT_EQ(s.cell("E4")->kind, testing::XlsxCell::Kind::Number);
  expect_layout_cell_styles(s);
  EXPECT_EQ(s.rows.at(2).style->describe(), "fill=F5F7FA");
  EXPECT_EQ(s.frozen_rows, 1u);
  EXPECT_EQ(s.widths.at("G"), 32);
  EXPECT_EQ(s.widths.at("J"), 32);
  EXPECT_EQ(s.widths.at("T"), 32);
  EXPECT_EQ(s.widths.at("AK"), 14);
  EXPECT_EQ(notes, Row{"Bangke: 3 dòng theo header Bangke.json."});

  // The notes are compared as a whole list, so the first sheet's note has to go before the second
  // is written.
  notes.clear();
  const XlsxSheet bought = written(
      "Bangke",
      [&](auto& book, auto& sheet, auto& n) { return write_sheet_bangke_mua_vao(book, sheet, data.lines, n); }, notes);
  Row row = bought.row_texts(2);
  // Indexes count from 0: 6, 7 and 19 are the partner's name, tax code and address, now the
  // seller's; 26 holds the buyer's name, which was empty for sales; 28 shows the stored check
  // result where the sales sheet has a fixed text.
  EXPECT_EQ((Row{row[6], row[7], row[19], row[26], row[28]}),
            (Row{"Công ty Cổ phần Hòa Bình", "0312345675", "3 Hàng Bài", "Công ty TNHH Minh Phát", "Hợp lệ có mã"}));
  EXPECT_EQ(bought.text("AC4"), "");  // no stored check result
  EXPECT_EQ(notes, Row{"Bangke (mua vào): 3 dòng theo header Bangke.json."});
}

TEST(SmartSheet, ShowsTheFilledColumnsOnly) {
  auto full = invoice("5", "2025-01-09");
  full.dia_chi_nguoi_mua = "12 Lê Lợi";
  full.dia_chi_nguoi_ban = "3 Hàng Bài";
  full.ty_gia = 1;
  auto sparse = invoice("6", std::nullopt);
  // One filled line is enough to keep a column, so the second, nearly empty line shares all the
  // columns of the first.
  std::vector<TemplateItemLine> lines = {line(full, "Giấy A4", "8%", 100000, 8000), line(sparse, "Bút", "", 0, 0)};
  lines[0].unit = "Ram";

  std::vector<std::string> notes;
  const XlsxSheet sales = written(
      "smartHD", [&](auto& book, auto& sheet, auto& n) { return write_sheet_smart_hd(book, sheet, lines, n); }, notes);
  // The quantity and price columns remain although they hold 0, because a number counts as filled.
  EXPECT_EQ(header_of(sales),
            (Row{"LCTG",       "SR_HD",     "SO_HD",   "NGAY_HD",  "SOCT",    "NGAYCT", "DIENGIAI", "MADTPNNO",
                 "TKCO",       "MADTPNCO",  "TENDM",   "DONVI",    "LUONG",   "DGVND",  "TTVND",    "HDVAT",
                 "TKTHUE",     "TS_GTGT",   "THUEVND", "TTVND_TT", "MATHANG", "TENKH",  "MS_DN",    "DIACHI",
                 "DIACHI_NGD", "KHACHHANG", "TYGIA",   "NGAYCTGS", "THANG",   "MAUSER", "HTTT",     "KHM_HD"}));
  // The total column adds the tax to the amount, 100000 + 8000 = 108000, and the stored payment
  // method appears as its code, CK.
  EXPECT_EQ(sales.row_texts(2), (Row{"HDBR",
                                     "C24TAA",
                                     "5",
                                     "09/01/2025",
                                     "5",
                                     "09/01/2025",
                                     "Bán hàng Công ty TNHH Minh Phát theo hóa đơn 5",
                                     "0100109106",
                                     "5111",
                                     "0100109106",
                                     "Giấy A4",
                                     "Ram",
                                     "0",
                                     "0",
                                     "100000",
                                     "R",
                                     "33311",
                                     "8",
                                     "8000",
                                     "108000",
                                     "Giấy A4",
                                     "Công ty TNHH Minh Phát",
                                     "0100109106",
                                     "12 Lê Lợi",
                                     "12 Lê Lợi",
                                     "Công ty TNHH Minh Phát",
                                     "1",
                                     "09/01/2025",
                                     "1",
                                     "QUANLY",
                                     "CK",
                                     "1"}));
  EXPECT_EQ(sales.text("AA3"), "");   // TYGIA: no exchange rate on the second invoice
  EXPECT_EQ(sales.number("AC3"), 0);  // THANG of an undated invoice
  expect_layout_cell_styles(sales);
  EXPECT_EQ(sales.rows.at(2).style->describe(), "fill=F5F7FA");
  EXPECT_EQ(sales.widths.at("G"), 32);
  EXPECT_EQ(sales.widths.at("R"), 8);
  EXPECT_EQ(notes, Row{"smartHD: 2 dòng, 32 cột (đã bỏ col_N và cột trống)."});

  notes.clear();
  const XlsxSheet bought = written(
      "smartBN", [&](auto& book, auto& sheet, auto& n) { return write_sheet_smart_bn(book, sheet, lines, n); }, notes);
  const Row header = header_of(bought);
  // Asserted, not just expected, since index 32 is read right after it. The two columns beyond the
  // sales sheet's 32 are TKNO and NHACUNGCAP.
  ASSERT_EQ(header.size(), 34u);
  EXPECT_EQ(header[7], "TKNO");
  EXPECT_EQ(header[32], "NHACUNGCAP");
  const Row row = bought.row_texts(2);
  // TKNO stands at index 7 and pushes what follows along by one, so HDVAT, at index 15 on the
  // sales sheet, is read at 16 here.
  EXPECT_EQ((Row{row[0], row[6], row[7], row[8], row[9], row[10], row[16], row[17], row[25], row[32]}),
            (Row{"HDMV", "Mua hàng Công ty Cổ phần Hòa Bình theo hóa đơn 5", "1561", "0312345675", "331", "0312345675",
                 "V", "1331", "3 Hàng Bài", "Công ty Cổ phần Hòa Bình"}));
  EXPECT_EQ(notes, Row{"smartBN: 2 dòng, 34 cột theo cấu trúc smartHD mua vào."});
}

TEST(SmartSheet, DropsWhatNoLineFills) {
  // Undated, no serial, no buyer, no address, no payment method, no unit, no exchange rate.
  auto bare = invoice("6", std::nullopt);
  bare.ky_hieu_hd.clear();
  bare.ten_nguoi_mua.reset();
  bare.mst_nguoi_mua.reset();
  bare.hinh_thuc_tt.reset();
  const std::vector<TemplateItemLine> lines = {line(bare, "Bút", "10%", 3000, 300)};
  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "smartHD", [&](auto& book, auto& sheet, auto& n) { return write_sheet_smart_hd(book, sheet, lines, n); }, notes);
  // Of the 32 columns above, 14 go. THANG stays although the invoice has no date, because its
  // month is written as the number 0.
  EXPECT_EQ(header_of(s), (Row{"LCTG", "SO_HD", "SOCT", "DIENGIAI", "TKCO", "TENDM", "LUONG", "DGVND", "TTVND", "HDVAT",
                               "TKTHUE", "TS_GTGT", "THUEVND", "TTVND_TT", "MATHANG", "THANG", "MAUSER", "KHM_HD"}));
  // The two blanks in a row are expected: the missing buyer's name leaves an empty gap between the
  // fixed words.
  EXPECT_EQ(s.text("D2"), "Bán hàng  theo hóa đơn 6");
  EXPECT_EQ(notes, Row{"smartHD: 1 dòng, 18 cột (đã bỏ col_N và cột trống)."});

  notes.clear();
  const XlsxSheet none = written(
      "smartHD", [&](auto& book, auto& sheet, auto& n) { return write_sheet_smart_hd(book, sheet, {}, n); }, notes);
  // With no lines no column is filled, so not even a header row is written, unlike the MV sheet,
  // which keeps its header.
  EXPECT_EQ(none.last_row(), 0u);
  EXPECT_EQ(notes, Row{"smartHD: 0 dòng, 0 cột (đã bỏ col_N và cột trống)."});
}

TEST(SmartSheet, PaymentCodes) {
  // A method that mentions both cash and transfer, TM/CK, counts as transfer. Case is ignored,
  // accented letters included, and an unknown method passes through unchanged with its blanks.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {"Chuyển khoản", "CK"}, {"TM/CK", "CK"},    {"CHUYỂN KHOẢN", "CK"},
      {"Tiền mặt", "TM"},     {"TM", "TM"},       {"Đối trừ công nợ", "Đối trừ công nợ"},
      {" Khác ", " Khác "},   {std::nullopt, ""}, {"", ""}};
  for (const auto& [method, code] : cases) EXPECT_EQ(payment_code(method), code) << method.value_or("(none)");
}

}  // namespace
}  // namespace sokara::reports

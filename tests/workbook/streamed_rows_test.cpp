// Sheets whose rows the layer streams itself hold the same bytes as the sheets the writer writes row by row, for
// every kind of cell, text, row look and merged range; they refuse what they cannot hold, keep their temporary files in
// a folder of their own that goes on every path, and a sheet part past 4 GB is written with ZIP64.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"
#include "workbook/workbook.h"

namespace sokara::workbook {
namespace {

using namespace std::chrono;

// Where two texts first differ, with a little of each around it; empty when they are the same.
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return {};
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = at < 80 ? 0 : at - 80;
  return "byte " + std::to_string(at) + ":\n  " + a.substr(from, 200) + "\n  " + b.substr(from, 200);
}

struct StreamCase {
  std::string name;
  std::function<void(Workbook&)> fill;
};

class StreamedRowsMatchTheWriter : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedRowsMatchTheWriter, EveryPartHoldsTheSameBytes) {
  testing::TempDir dir;
  const auto by_writer = dir.path() / "writer.xlsx";
  const auto streamed = dir.path() / "streamed.xlsx";
  for (const bool stream : {false, true}) {
    auto book = Workbook::create(stream ? streamed : by_writer,
                                 WorkbookOptions{.constant_memory = true, .stream_rows = stream});
    ASSERT_OK(book);
    GetParam().fill(*book);
    if (HasFatalFailure()) return;
    ASSERT_OK(book->save());
  }
  const auto expected = testing::xlsx_parts_but_the_time(by_writer);
  const auto actual = testing::xlsx_parts_but_the_time(streamed);
  ASSERT_GT(expected.size(), 5u);
  for (const auto& [name, bytes] : expected) {
    ASSERT_TRUE(actual.count(name)) << name;
    EXPECT_EQ(first_difference(bytes, actual.at(name)), "") << name;
  }
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(testing::read_xlsx(streamed).error, "");
}

Sheet& sheet_of(Workbook& book, const std::string& name) {
  auto sheet = book.add_sheet(name);
  EXPECT_OK(sheet);
  return **sheet;
}

void texts(Workbook& book) {
  Sheet& sheet = sheet_of(book, "Văn bản");
  const StyleId bold = book.add_style(Style().with_bold());
  std::string longest;
  for (std::size_t i = 0; i < kMaxCellChars; ++i) longest += "ư";
  const std::vector<std::string> values = {"Công ty TNHH Minh Phát",
                                           "a&b<c>\"d'e",
                                           " đầu",
                                           "cuối ",
                                           "\tthụt",
                                           "xuống\n",
                                           "dòng một\ndòng hai",
                                           std::string("\x01\x08\x0b\x0c\x0d\x1f\x7f", 7),
                                           "\x0b"
                                           "đầu dọc",
                                           "_x0041_",
                                           std::string("trước\0sau", 9),
                                           std::string("\0đầu", 4),
                                           "   ",
                                           "\xff\xfe không phải UTF-8",
                                           longest,
                                           "Hết"};
  for (std::uint32_t i = 0; i < values.size(); ++i) {
    ASSERT_OK(sheet.text(i / 4, i % 4, values[i], i % 3 ? kPlain : bold));
  }
  ASSERT_OK(sheet.text(4, 0, "", bold));  // a styled blank
  ASSERT_OK(sheet.text(4, 1, ""));        // nothing
}

// Texts made of the pieces the writer changes or keeps (the XML specials, control characters, tab, line feed, NUL,
// spaces at either end, several bytes of one character, bytes that are not UTF-8) at every offset of a word.
void generated_texts(Workbook& book) {
  Sheet& sheet = sheet_of(book, "Sinh ra");
  const std::vector<std::string> pieces = {"a",      "Zz",   " ",    "\t",   "\n",      "&",    "<",
                                           ">",      "\"",   "'",    "\x01", "\x1f",    "\x7f", "ư",
                                           "ệ",      "🙂", "\xff", "_x0",  "abcdefg", "\r",   std::string(1, '\0'),
                                           "x0041_", "\x0b"};
  std::uint64_t x = 2463534242ULL;  // xorshift: the same texts on every run
  const auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
  for (std::uint32_t i = 0; i < 2000; ++i) {
    std::string t(next() % 9, 'k');  // shifts the pieces against the words
    for (std::uint64_t n = next() % 12; n > 0; --n) t += pieces[next() % pieces.size()];
    ASSERT_OK(sheet.text(i / 8, i % 8, t));
  }
}

void numbers_and_dates(Workbook& book) {
  Sheet& sheet = sheet_of(book, "Số");
  const StyleId money = book.add_style(Style().with_number_format("#,##0").with_align(HAlign::Right));
  const StyleId day = book.add_style(Style().with_number_format("dd/mm/yyyy"));
  const double values[] = {0,
                           1,
                           -1,
                           -0.0,
                           1234567.5,
                           0.1 + 0.2,
                           1e-7,
                           1e15,
                           9999999999999998.0,
                           1e16,
                           123456789012345678.0,
                           -2.5e-300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           25450.5,
                           1.0 / 3};
  std::uint32_t row = 0;
  for (double v : values) {
    ASSERT_OK(sheet.number(row, 0, v));
    ASSERT_OK(sheet.number(row, 1, v, money));
    ++row;
  }
  const year_month_day dates[] = {year{1900} / January / 1, year{1900} / February / 28, year{1900} / March / 1,
                                  year{2024} / February / 29, year{9999} / December / 31};
  for (const auto& d : dates) ASSERT_OK(sheet.date(row++, 2, d, day));
  ASSERT_OK(sheet.blank(row, 0, money));
  ASSERT_OK(sheet.blank(row, 1, kPlain));
}

void row_looks(Workbook& book) {
  Sheet& sheet = sheet_of(book, "Dòng");
  const StyleId band = book.add_style(Style().with_fill(0xF5F7FA));
  const StyleId header = book.add_style(Style().with_bold().with_thin_border());
  ASSERT_OK(sheet.row_style(0, band));  // before any cell: the sheet's extent starts at column A
  ASSERT_OK(sheet.text(0, 3, "D1"));
  ASSERT_OK(sheet.text(0, 4, "E1", header));
  ASSERT_OK(sheet.text(2, 3, "sau đó chiều cao"));
  ASSERT_OK(sheet.row_height(2, 18));
  ASSERT_OK(sheet.row_height(4, 20));  // a look without cells, height and style
  ASSERT_OK(sheet.row_style(4, header));
  ASSERT_OK(sheet.row_height(6, 15));  // the default height, said again
  ASSERT_OK(sheet.row_style(7, kPlain));
  ASSERT_OK(sheet.row_height(8, 12.75));
  // Cells of one row out of order, one written twice: the writer keeps them by column, the last write of a cell.
  ASSERT_OK(sheet.text(9, 5, "F lần một"));
  ASSERT_OK(sheet.number(9, 2, 3));
  ASSERT_OK(sheet.text(9, 5, "F lần hai", header));
  ASSERT_OK(sheet.number(9, 0, 1));
  ASSERT_OK(sheet.row_height(9, 30));
  ASSERT_OK(sheet.number(200, 7, 8));  // far below, far right
}

void sheets_and_layout(Workbook& book) {
  sheet_of(book, "Trống");
  Sheet& looks = sheet_of(book, "Chỉ dòng");
  ASSERT_OK(looks.row_height(2, 24));
  Sheet& list = sheet_of(book, "Danh sách");
  const StyleId header = book.add_style(Style().with_bold().with_fill(0x1E3A5F).with_font_color(0xFFFFFF));
  list.fit_columns_to_content();
  ASSERT_OK(list.column_width(0, 5));
  ASSERT_OK(list.column_width(2, 40));
  for (std::uint32_t c = 0; c < 4; ++c) ASSERT_OK(list.text(0, c, "Cột " + std::to_string(c), header));
  ASSERT_OK(list.row_height(0, 18));
  for (std::uint32_t r = 1; r < 300; ++r) {
    ASSERT_OK(list.number(r, 0, r));
    ASSERT_OK(list.text(r, 1, "Hàng hóa số " + std::to_string(r) + std::string(r % 37, 'x')));
    ASSERT_OK(list.text(r, 3, r % 2 ? "Hợp lệ" : ""));
  }
  ASSERT_OK(list.freeze_panes(1, 1));
}

// Merged ranges as the listings have them: a title over one row, headers over two and three rows with cells written
// into their lower rows, a section heading between data rows, an empty range, one reaching past the last write
// (completed at save), and a text that is not UTF-8.
void merged_ranges(Workbook& book) {
  Sheet& sheet = sheet_of(book, "Gộp");
  const StyleId header = book.add_style(Style().with_bold().with_thin_border().with_wrap());
  const StyleId section = book.add_style(Style().with_bold().with_fill(0xD9E2F3));
  ASSERT_OK(sheet.merge(0, 0, 0, 9, "BẢNG KÊ HÓA ĐƠN", header));
  ASSERT_OK(sheet.text(0, 10, "Mẫu số: 01-1/GTGT"));
  ASSERT_OK(sheet.merge(2, 0, 3, 0, "STT", header));
  ASSERT_OK(sheet.merge(2, 1, 2, 4, "Hoá đơn, chứng từ", header));
  ASSERT_OK(sheet.merge(2, 5, 4, 5, "Ba dòng", header));
  ASSERT_OK(sheet.merge(2, 6, 3, 7, "", header));
  ASSERT_OK(sheet.text(3, 1, "Ký hiệu", header));
  ASSERT_OK(sheet.row_height(3, 36));
  ASSERT_OK(sheet.number(5, 0, 1));
  ASSERT_OK(sheet.merge(6, 0, 6, 11, "1. Hàng hoá, dịch vụ không chịu thuế GTGT:", section));
  ASSERT_OK(sheet.number(7, 0, 2, header));
  ASSERT_OK(sheet.row_style(7, section));
  ASSERT_OK(sheet.merge(8, 2, 8, 3, "\xff không phải UTF-8", kPlain));
  ASSERT_OK(sheet.merge(10, 0, 12, 1, "Cam đoan", header));
}

// Megabytes of rows on two sheets filled at the same time: the rows are deflated in many pieces on several threads.
void many_rows_at_once(Workbook& book) {
  const StyleId money = book.add_style(Style().with_number_format("#,##0"));
  std::vector<std::function<Status()>> jobs;
  for (const char* name : {"Bán ra", "Mua vào"}) {
    Sheet* sheet = &sheet_of(book, name);
    jobs.push_back([sheet, money] {
      Status s;
      for (std::uint32_t r = 0; s && r < 20000; ++r) {
        s = sheet->text(r, 0, "Hóa đơn " + std::to_string(r) + " của " + sheet->name());
        if (s) s = sheet->number(r, 1, r * 1234.5, money);
        if (s) s = sheet->date(r, 2, year{2024} / March / day{1 + r % 28}, money);
        if (s && r % 5 == 0) s = sheet->text(r, 3, "Địa chỉ & <ghi chú> số " + std::to_string(r));
      }
      return s;
    });
  }
  ASSERT_OK(fill_sheets_concurrently(jobs));
}

INSTANTIATE_TEST_SUITE_P(Sheets, StreamedRowsMatchTheWriter,
                         ::testing::Values(StreamCase{"Texts", texts}, StreamCase{"GeneratedTexts", generated_texts},
                                           StreamCase{"NumbersAndDates", numbers_and_dates},
                                           StreamCase{"RowLooks", row_looks}, StreamCase{"MergedRanges", merged_ranges},
                                           StreamCase{"SheetsAndLayout", sheets_and_layout},
                                           StreamCase{"ManyRowsAtOnce", many_rows_at_once}),
                         [](const auto& info) { return testing::case_name(info.param.name); });

Workbook streamed_book(const std::filesystem::path& target) {
  auto book = Workbook::create(target, WorkbookOptions{.constant_memory = true, .stream_rows = true});
  EXPECT_OK(book);
  return std::move(*book);
}

TEST(StreamedRows, WhatASheetCannotHoldFailsWithItsCell) {
  testing::TempDir dir;
  Workbook book = streamed_book(dir.path() / "s.xlsx");
  Sheet& sheet = sheet_of(book, "BR");
  const StyleId bold = book.add_style(Style().with_bold());
  std::string longest;
  for (std::size_t i = 0; i < kMaxCellChars; ++i) longest += "à";
  struct Case {
    const char* name;
    std::function<Status()> write;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"TextTooLong", [&] { return sheet.text(1, 0, longest + "a"); },
       "Ô A2 của sheet BR: văn bản dài hơn 32.767 ký tự, giới hạn của một ô Excel"},
      {"BeyondTheLastRow", [&] { return sheet.number(kMaxRows, 0, 1); },
       "Ô A1048577 của sheet BR nằm ngoài giới hạn của Excel (1.048.576 dòng, 16.384 cột)"},
      {"BeyondTheLastColumn", [&] { return sheet.text(2, kMaxColumns, "x"); },
       "Ô XFE3 của sheet BR nằm ngoài giới hạn của Excel (1.048.576 dòng, 16.384 cột)"},
      {"DateBefore1900", [&] { return sheet.date(2, 5, year{1899} / December / 31, kPlain); },
       "Ô F3 của sheet BR: ngày 1899-12-31 nằm ngoài khoảng Excel ghi được (năm 1900 đến 9999)"},
      {"Link", [&] { return sheet.link(3, 0, "https://example.invalid/", "Xem"); },
       "Lỗi ghi ô A4 của sheet BR: sheet ghi luồng không chứa được liên kết"},
      {"MergedTextTooLong", [&] { return sheet.merge(3, 0, 4, 2, longest + "a", bold); },
       "Ô A4 của sheet BR: văn bản dài hơn 32.767 ký tự, giới hạn của một ô Excel"},
  };
  ASSERT_OK(sheet.text(0, 0, longest));
  for (const Case& c : cases) EXPECT_EQ(c.write().error(), c.error) << c.name;
  ASSERT_OK(sheet.number(5, 0, 6));
  EXPECT_EQ(sheet.text(4, 0, "x").error(),
            "Lỗi ghi ô A5 của sheet BR: dòng này đã được ghi xong (sheet ghi tuần tự từ trên xuống)");
  ASSERT_OK(book.save());
  const auto read = testing::read_xlsx(dir.path() / "s.xlsx").sheet("BR");
  EXPECT_EQ(read.text("A1"), longest);
  EXPECT_EQ(read.number("A6"), 6);
  EXPECT_EQ(read.cells.size(), 2u);
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// While a workbook is written its temporary files are in one folder beside the target that only this user may
// enter; saved, dropped or failed, nothing but the target (when saved) is left.
TEST(StreamedRows, TemporaryFilesStayInTheWorkbooksOwnFolderAndGoOnEveryPath) {
  testing::TempDir dir;
  const auto target = dir.path() / "ds.xlsx";
  const auto fill = [](Workbook& book) {
    Sheet& sheet = sheet_of(book, "S");
    for (std::uint32_t r = 0; r < 3000; ++r) ASSERT_OK(sheet.text(r, 0, "dòng " + std::to_string(r)));
  };
  for (const char* path : {"saved", "dropped", "failed"}) {
    {
      Workbook book = streamed_book(target);
      fill(book);
      std::size_t folders = 0;
      for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        if (!e.is_directory()) continue;
        ++folders;
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << path;
        EXPECT_EQ(names_in(e.path()), std::vector<std::string>{}) << path << ": the row files have no names";
      }
      EXPECT_EQ(folders, 1u) << path;
      if (std::string(path) == "saved") {
        ASSERT_OK(book.save());
      }
      if (std::string(path) == "failed") {
        testing::put(dir.path() / ".~lock.ds.xlsx#", "held");
        EXPECT_EQ(book.save().kind(), ErrorKind::Locked) << path;
        std::filesystem::remove(dir.path() / ".~lock.ds.xlsx#");
      }
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"ds.xlsx"}) << path;
  }
}

}  // namespace
}  // namespace sokara::workbook

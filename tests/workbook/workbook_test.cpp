// The workbook layer read back by the independent inspector: styles as the file declares them, cells of every kind,
// merged ranges and row looks in both memory modes, the format's limits, fitted widths, the numeric locale, and saves
// that never harm the target.
#include "workbook/workbook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"
#include "workbook/zip_parts.h"

namespace sokara::workbook {
namespace {

using namespace std::chrono;
using testing::read_xlsx;
using testing::XlsxCell;

// Counts the direct entries of a folder without going into subfolders. It also serves on
// /proc/self/fd, where the descriptor the iterator itself holds is counted too; that extra one is
// in the count before and the count after, so the two still compare equal.
std::size_t entries_in(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Creates a workbook in one of the two memory modes and moves it out of the result. The check is
// an EXPECT because gtest's fatal assertions return without a value and so do not compile in a
// function that returns a Workbook.
Workbook open_book(const std::filesystem::path& target, bool constant_memory = false) {
  auto book = Workbook::create(target, WorkbookOptions{.constant_memory = constant_memory});
  EXPECT_OK(book);
  return std::move(*book);
}

// Rows and columns go in counted from zero and come out counted from one. The letters are base 26
// without a zero digit, so column 25 is Z and 26 is AA; the last one, XFD, is 24*676 + 6*26 + 4 =
// 16384, which is index 16383.
TEST(WorkbookLayer, CellRefs) {
  EXPECT_EQ(cell_ref(0, 0), "A1");
  EXPECT_EQ(cell_ref(9, 25), "Z10");
  EXPECT_EQ(cell_ref(0, 26), "AA1");
  EXPECT_EQ(cell_ref(1048575, 16383), "XFD1048576");
}

// Writes one row with a cell of each kind and one striped row, saves, and compares what the
// inspector reads from the file with what was declared.
TEST(WorkbookLayer, StylesCellsAndSheetLookAsDeclared) {
  testing::TempDir dir;
  Workbook book = open_book(dir.path() / "s.xlsx");
  const StyleId header = book.add_style(Style()
                                            .with_bold()
                                            .with_font_color(0xFFFFFF)
                                            .with_fill(0x1E3A5F)
                                            .with_thin_border()
                                            .with_align(HAlign::Center)
                                            .with_vertical(VAlign::Center)
                                            .with_wrap());
  const StyleId note =
      book.add_style(Style().with_italic().with_font_size(12).with_font_color(0x666666).with_align(HAlign::Left));
  const StyleId money =
      book.add_style(Style().with_thin_border().with_align(HAlign::Right).with_number_format("#,##0"));
  const StyleId day = book.add_style(Style().with_number_format("dd/mm/yyyy"));
  const StyleId band = book.add_style(Style().with_fill(0xF5F7FA));
  // The first star unwraps the result, the second follows the sheet pointer inside it. The
  // reference therefore outlives the temporary result and can be used until the save.
  Sheet& sheet = **book.add_sheet("Một");
  ASSERT_OK(sheet.text(0, 0, "Tiêu đề", header));
  ASSERT_OK(sheet.text(0, 1, "ghi chú", note));
  ASSERT_OK(sheet.number(0, 2, 1234567.5, money));
  ASSERT_OK(sheet.date(0, 3, year{2024} / March / 5, day));
  ASSERT_OK(sheet.text(0, 4, ""));          // nothing at all
  ASSERT_OK(sheet.text(0, 5, "", header));  // a styled blank
  // The "internal:" prefix marks a place in this workbook. The last check of this test finds the
  // rest of the target, 'Một'!A2, as the link's location in the sheet XML.
  ASSERT_OK(sheet.link(0, 6, "internal:'Một'!A2", "Xem"));
  // A striped row: the plain text and number keep the default look, the unwritten cells show the stripe.
  ASSERT_OK(sheet.text(1, 0, "0123"));
  ASSERT_OK(sheet.number(1, 1, 7));
  // The look of the row comes after its cells on purpose: a row must still take a style and a
  // height while it is the current one.
  ASSERT_OK(sheet.row_style(1, band));
  ASSERT_OK(sheet.row_height(1, 36));
  ASSERT_OK(sheet.column_width(1, 48));
  ASSERT_OK(sheet.freeze_panes(2, 0));
  ASSERT_OK(book.save());

  const auto xlsx = read_xlsx(dir.path() / "s.xlsx");
  ASSERT_EQ(xlsx.sheet_names, std::vector<std::string>{"Một"});
  const auto& s = xlsx.sheet("Một");
  // A whole look is compared as one string, so a property that was lost and one that was never
  // asked for both make the check fail.
  const std::string header_look = "bold color=FFFFFF fill=1E3A5F border align=center vertical=center wrap";
  EXPECT_EQ(s.cell("A1")->style.describe(), header_look);
  EXPECT_EQ(s.text("A1"), "Tiêu đề");
  EXPECT_EQ(s.cell("B1")->style.describe(), "italic size=12 color=666666 align=left");
  EXPECT_EQ(s.number("C1"), 1234567.5);
  EXPECT_EQ(s.cell("C1")->style.describe(), "border align=right format=#,##0");
  // Day numbers count 1 January 2024 as 45292; 5 March is 31 + 29 + 4 = 64 days later, which gives
  // 45356.
  EXPECT_EQ(s.number("D1"), 45356);  // 5 March 2024 as a workbook date
  EXPECT_EQ(s.cell("D1")->style.number_format, "dd/mm/yyyy");
  // An empty text in the plain style leaves no cell behind, while the same empty text with a
  // style, in F1, must leave a blank cell that carries the look.
  EXPECT_EQ(s.cell("E1"), nullptr);
  ASSERT_NE(s.cell("F1"), nullptr);
  EXPECT_EQ(s.cell("F1")->kind, XlsxCell::Kind::Blank);
  EXPECT_EQ(s.cell("F1")->style.describe(), header_look);
  EXPECT_EQ(s.text("G1"), "Xem");
  EXPECT_EQ(s.text("A2"), "0123");
  // Index 0 is the default look. A cell in a striped row must not take over the row's style, so
  // the stripe shows up in the row's own entry below and not in A2 or B2.
  EXPECT_EQ(s.cell("A2")->style_index, 0);
  EXPECT_EQ(s.cell("B2")->style_index, 0);
  // The inspector keys rows from one, so row index 1 of the writes is 2 here. The check is fatal
  // because the at() calls after it would throw on a missing row.
  ASSERT_TRUE(s.rows.count(2));
  EXPECT_EQ(s.rows.at(2).style->describe(), "fill=F5F7FA");
  EXPECT_EQ(s.rows.at(2).height, 36);
  EXPECT_EQ(s.widths.at("B"), 48);
  EXPECT_EQ(s.frozen_rows, 2u);
  EXPECT_EQ(s.frozen_cols, 0u);
  EXPECT_NE(testing::xlsx_part(dir.path() / "s.xlsx", "xl/worksheets/sheet1.xml").find("location=\"'Một'!A2\""),
            std::string::npos);
}

// Writes that reach below the current row before finishing it: vertical merges in a header, a merge over three rows,
// row looks after the cells. Both memory modes must give the same sheet.
class MergeOrderTest : public ::testing::TestWithParam<bool> {};

// The parameter is the constant-memory switch. In that mode a row is finished once a write goes
// below it, so blanks that a merge owes to lower rows have to be kept until their row's turn
// comes.
TEST_P(MergeOrderTest, LowerRowsOfMergedRangesAreFilledInOrder) {
  testing::TempDir dir;
  Workbook book = open_book(dir.path() / "m.xlsx", GetParam());
  const StyleId header = book.add_style(Style().with_bold().with_thin_border());
  const StyleId band = book.add_style(Style().with_fill(0xF5F7FA));
  Sheet& sheet = **book.add_sheet("Vat");
  ASSERT_OK(sheet.merge(0, 0, 0, 5, "Tiêu đề", header));
  // The arguments are first row, first column, last row, last column, all from zero: this is
  // A3:A4. Its blank A4 belongs to a row that later calls still write to.
  ASSERT_OK(sheet.merge(2, 0, 3, 0, "STT", header));
  ASSERT_OK(sheet.merge(2, 1, 2, 3, "Hoá đơn", header));
  // E3:E5 reaches down to row index 4, which no other call touches, so its blank E5 depends
  // entirely on the merge being remembered.
  ASSERT_OK(sheet.merge(2, 4, 4, 4, "Ba dòng", header));
  // Row index 3 now mixes blanks owed by merges (A4 and E4) with direct writes (B4 and C4). None
  // of them may push out another.
  ASSERT_OK(sheet.text(3, 1, "Ký hiệu", header));
  ASSERT_OK(sheet.text(3, 2, "Số", header));
  ASSERT_OK(sheet.row_height(3, 48));
  // Jumping from row index 3 to 6 finishes the rows between, and E5 has to be put out on the way.
  ASSERT_OK(sheet.number(6, 0, 1));
  ASSERT_OK(sheet.row_style(6, band));
  ASSERT_OK(sheet.merge(8, 0, 9, 1, "", header));  // reaches past the last write; completed at save
  // The late write is tried in constant-memory mode alone, where it must be refused: row index 5
  // was passed when row 6 was written. The other mode skips the attempt, so the checks on the
  // saved sheet, A6 being absent among them, hold for both.
  if (GetParam()) {
    const Status late = sheet.text(5, 0, "late");
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "Lỗi ghi ô A6 của sheet Vat: dòng này đã được ghi xong (sheet ghi tuần tự từ trên xuống)");
  }
  ASSERT_OK(book.save());

  const auto xlsx = read_xlsx(dir.path() / "m.xlsx");
  const auto& s = xlsx.sheet("Vat");
  std::vector<std::string> merges = s.merges;
  // Sorting makes the comparison independent of the order in which the file lists the ranges. It
  // is text order, which is why A9:B10 stands before B3:D3.
  std::sort(merges.begin(), merges.end());
  EXPECT_EQ(merges, (std::vector<std::string>{"A1:F1", "A3:A4", "A9:B10", "B3:D3", "E3:E5"}));
  // Each row is compared over six columns, the width of the title range A1:F1, with empty texts
  // for blanks and for places without a cell.
  EXPECT_EQ(s.row_texts(1), (std::vector<std::string>{"Tiêu đề", "", "", "", "", ""}));
  EXPECT_EQ(s.row_texts(3), (std::vector<std::string>{"STT", "Hoá đơn", "", "", "Ba dòng", ""}));
  EXPECT_EQ(s.row_texts(4), (std::vector<std::string>{"", "Ký hiệu", "Số", "", "", ""}));
  // The covered cells must exist and carry the range's style, or its border would show around the
  // first cell alone. The picks are lower rows (A4, E4, E5), right ends (F1, D3) and the corner of
  // the range completed at save (B10).
  for (const char* blank : {"A4", "E4", "E5", "B10", "F1", "D3"}) {
    ASSERT_NE(s.cell(blank), nullptr) << blank;
    EXPECT_TRUE(s.cell(blank)->style.bold) << blank;
  }
  EXPECT_EQ(s.rows.at(4).height, 48);
  EXPECT_EQ(s.rows.at(7).style->describe(), "fill=F5F7FA");
  EXPECT_EQ(s.number("A7"), 1);
  EXPECT_EQ(s.cell("A6"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, MergeOrderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ConstantMemory" : "InMemory"; });

// Fills sheet `n` of a workbook with styles of its own and styles every sheet shares, added as it goes: texts,
// numbers, dates, links, merges reaching below the current row and striped rows.
Status fill_sample_sheet(Workbook& book, Sheet& sheet, std::uint32_t n) {
  // Each sheet asks for these same two looks. In the concurrent test the requests come from
  // several jobs at once, while other jobs are in the middle of their rows.
  const StyleId shared = book.add_style(Style().with_bold().with_thin_border());
  const StyleId band = book.add_style(Style().with_fill(0xF5F7FA));
  // Covers A1:D2, so the blanks of the second row are still owed when the loop starts at row index
  // 2.
  Status s = sheet.merge(0, 0, 1, 3, "Sheet " + std::to_string(n), shared);
  // The loop stops at the first failure, and each later call in a round is guarded by the status
  // before it, so the returned error is that of the write that failed first.
  for (std::uint32_t row = 2; s && row < 1500; ++row) {
    // A style of this sheet alone, added in the middle of its rows.
    const StyleId own = book.add_style(Style().with_font_size(9 + n).with_number_format(row % 2 ? "#,##0" : "0.00"));
    s = sheet.text(row, 0, "Dòng " + std::to_string(row) + " của " + sheet.name(), row % 7 ? kPlain : shared);
    // Adding n makes the numbers differ from sheet to sheet: row 2 holds 2001 on sheet 0 and 2002
    // on sheet 1. A row that landed in the wrong sheet would show up in the comparison.
    if (s) s = sheet.number(row, 1, row * 1000.5 + n, own);
    // The remainder keeps the day between 1 and 28, which exists in any month; row 50, for
    // example, gives 1 + 22 = 23 January.
    if (s && row % 50 == 0) s = sheet.date(row, 2, year{2024} / January / day{1 + row % 28}, own);
    if (s && row % 100 == 0) s = sheet.link(row, 3, "internal:'" + sheet.name() + "'!A1", "Về đầu");
    if (s && row % 3 == 0) s = sheet.row_style(row, band);
  }
  return s;
}

// Flattens a sheet into lines so that two sheets compare with a single check: first the merged
// ranges, then the cells, then the rows.
std::vector<std::string> sheet_dump(const testing::XlsxSheet& sheet) {
  std::vector<std::string> lines(sheet.merges);
  for (const auto& [ref, cell] : sheet.cells) {
    // The look goes in by its description and not by its index, because jobs that add styles at
    // the same time may number them in another order than sheets filled in turn.
    lines.push_back(ref + " " + std::to_string(static_cast<int>(cell.kind)) + " " + cell.text + " " +
                    std::to_string(cell.number) + " " + cell.style.describe());
  }
  for (const auto& [row, look] : sheet.rows) {
    // A row without a style of its own gives "-". Row heights are not part of the dump.
    lines.push_back(std::to_string(row) + " " + (look.style ? look.style->describe() : "-"));
  }
  return lines;
}

TEST(WorkbookConcurrentFill, SheetsFilledAtOnceMatchTheSameSheetsFilledInTurn) {
  testing::TempDir dir;
  constexpr std::uint32_t kSheets = 4;
  Workbook in_turn = open_book(dir.path() / "turn.xlsx", true);
  for (std::uint32_t n = 0; n < kSheets; ++n) {
    ASSERT_OK(fill_sample_sheet(in_turn, **in_turn.add_sheet("S" + std::to_string(n)), n));
  }
  ASSERT_OK(in_turn.save());

  Workbook at_once = open_book(dir.path() / "once.xlsx", true);
  std::vector<std::function<Status()>> jobs;
  // The sheets are all added here, before a job runs, so their order in the workbook does not
  // depend on which job is faster.
  for (std::uint32_t n = 0; n < kSheets; ++n) {
    Sheet* sheet = *at_once.add_sheet("S" + std::to_string(n));
    // The sheet pointer and n are captured by value because they are gone when the loop round
    // ends, long before the job runs. The workbook is captured by reference and outlives the jobs.
    jobs.push_back([&at_once, sheet, n] { return fill_sample_sheet(at_once, *sheet, n); });
  }
  ASSERT_OK(fill_sheets_concurrently(jobs));
  ASSERT_OK(at_once.save());

  const auto expected = read_xlsx(dir.path() / "turn.xlsx");
  const auto actual = read_xlsx(dir.path() / "once.xlsx");
  // Checked before the contents, so that an unreadable file is reported with the inspector's
  // reason and not as a long list of differences.
  ASSERT_EQ(actual.error, "");
  ASSERT_EQ(actual.sheet_names, expected.sheet_names);
  for (const std::string& name : expected.sheet_names) {
    EXPECT_EQ(sheet_dump(actual.sheet(name)), sheet_dump(expected.sheet(name))) << name;
  }
}

TEST(WorkbookConcurrentFill, EveryJobEndsAndTheFirstFailureInOrderIsAnswered) {
  std::atomic<int> ended = 0;
  // Makes a job that sleeps, counts itself and then fails or succeeds. Counting comes before the
  // answer, so failing jobs are counted as well, and the counter is atomic because jobs may end at
  // the same time on different threads.
  const auto job = [&](std::optional<std::string> failure, int delay_ms) {
    return [&ended, failure, delay_ms]() -> Status {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      ++ended;
      if (failure) return Err::failed(*failure);
      return {};
    };
  };
  // The later job fails first; the earlier job's failure is the answer.
  const Status failed = fill_sheets_concurrently({job({}, 0), job("thứ hai", 30), job("thứ ba", 0)});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "thứ hai");
  // All three have counted themselves by the time the call returns: a failure neither cancels the
  // other jobs nor lets the caller go early.
  EXPECT_EQ(ended, 3);
  // An empty list of jobs is a success.
  EXPECT_OK(fill_sheets_concurrently({}));
  // What a job throws comes back on the caller's thread once the others have ended.
  ended = 0;
  const std::vector<std::function<Status()>> throwing = {job({}, 20), [&]() -> Status {
                                                           ++ended;
                                                           throw std::runtime_error("hỏng");
                                                         }};
  // The throwing job ends at once and the other after 20 ms. The count of 2 that follows shows
  // that the exception was held back until the slower job was done.
  EXPECT_THROW((void)fill_sheets_concurrently(throwing), std::runtime_error);
  EXPECT_EQ(ended, 2);
}

TEST(WorkbookLayer, LimitsOfTheFormatFailWithTheirCell) {
  testing::TempDir dir;
  Workbook book = open_book(dir.path() / "l.xlsx");
  Sheet& sheet = **book.add_sheet("BR");
  // "à" takes two bytes in UTF-8, so this text has 32,767 characters in 65,534 bytes. That it is
  // accepted, and refused with one more letter, shows that the limit counts characters and not
  // bytes.
  std::string longest;
  for (std::size_t i = 0; i < kMaxCellChars; ++i) longest += "à";
  EXPECT_OK(sheet.text(0, 0, longest));
  EXPECT_EQ(sheet.text(1, 0, longest + "a").error(),
            "Ô A2 của sheet BR: văn bản dài hơn 32.767 ký tự, giới hạn của một ô Excel");
  // Indexes count from zero, so kMaxRows is the first row that does not exist, as kMaxColumns is
  // the first such column. The message names the cell as a user would see it, A1048577.
  EXPECT_EQ(sheet.number(kMaxRows, 0, 1).error(),
            "Ô A1048577 của sheet BR nằm ngoài giới hạn của Excel (1.048.576 dòng, 16.384 cột)");
  EXPECT_EQ(sheet.text(0, kMaxColumns, "x").error(),
            "Ô XFE1 của sheet BR nằm ngoài giới hạn của Excel (1.048.576 dòng, 16.384 cột)");
  EXPECT_EQ(sheet.date(2, 5, year{1899} / December / 31, kPlain).error(),
            "Ô F3 của sheet BR: ngày 1899-12-31 nằm ngoài khoảng Excel ghi được (năm 1900 đến 9999)");
  EXPECT_EQ(sheet.date(2, 5, year{10000} / January / 1, kPlain).error(),
            "Ô F3 của sheet BR: ngày 10000-01-01 nằm ngoài khoảng Excel ghi được (năm 1900 đến 9999)");
  // The first and the last day of the allowed range are themselves accepted; the two refused dates
  // above lie one day outside it.
  EXPECT_OK(sheet.date(2, 5, year{1900} / January / 1, kPlain));
  EXPECT_OK(sheet.date(2, 6, year{9999} / December / 31, kPlain));
  EXPECT_EQ(book.add_sheet("BR").error(), "Tên sheet đã có trong workbook: BR");
  EXPECT_EQ(book.add_sheet("a/b").error(), "Tên sheet chứa ký tự không được phép ([ ] : * ? / \\): a/b");
  // 32 characters is one more than a sheet name may have.
  EXPECT_EQ(book.add_sheet(std::string(32, 'x')).error(), "Tên sheet quá 31 ký tự: " + std::string(32, 'x'));
  EXPECT_EQ(book.add_sheet("").error(), "Tên sheet không được để trống");
  // Clipping counts the ellipsis within the limit: 32,766 letters of two bytes stay and "…" adds
  // three bytes, 65,535 in all, which makes exactly 32,767 characters.
  EXPECT_EQ(clip_cell_text(longest + "ab").size(), (kMaxCellChars - 1) * 2 + std::string("…").size());
  EXPECT_EQ(clip_cell_text("ngắn"), "ngắn");
}

TEST(WorkbookLayer, ColumnsFitTheirWidestCell) {
  testing::TempDir dir;
  Workbook book = open_book(dir.path() / "w.xlsx", true);
  Sheet& sheet = **book.add_sheet("Nội dung");
  sheet.fit_columns_to_content();
  ASSERT_OK(sheet.text(0, 0, "Mười hai ký tự"));  // 14 characters
  ASSERT_OK(sheet.number(0, 1, 1234.5));          // "1234.5"
  // A width set by hand wins over fitting: column C stays at 40 although its text has four
  // characters.
  ASSERT_OK(sheet.column_width(2, 40));
  ASSERT_OK(sheet.text(0, 2, "ngắn"));
  // 300 characters are cut to 255, the widest a column can be.
  ASSERT_OK(sheet.text(0, 3, std::string(300, 'x')));
  ASSERT_OK(sheet.text(1, 0, "dòng một\ndòng hai dài hơn"));  // widest line 16
  ASSERT_OK(book.save());
  const auto s = read_xlsx(dir.path() / "w.xlsx").sheet("Nội dung");
  // The widest row decides, and in a text of several lines its longest line: 16 from the second
  // row beats 14 from the first.
  EXPECT_EQ(s.widths.at("A"), 16);
  EXPECT_EQ(s.widths.at("B"), 6);
  EXPECT_EQ(s.widths.at("C"), 40);
  EXPECT_EQ(s.widths.at("D"), 255);
}

// The characters of each line of a stored text, counted by its own bytes (every byte but a UTF-8 continuation).
double widest_line(const std::string& text) {
  std::size_t widest = 0, current = 0;
  for (const char c : text) {
    // A line feed closes a line and has no width of its own. For "ab\nxyz" widest becomes 2 here
    // and current ends at 3.
    if (c == '\n') {
      widest = std::max(widest, current);
      current = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++current;
    }
  }
  // The last line has no line feed after it, so its count is still in current and has to join the
  // comparison. A text of nothing but line feeds gives 0.
  return static_cast<double>(std::min<std::size_t>(std::max(widest, current), 255));
}

TEST(WorkbookLayer, FittedWidthsCountWhatEachCellShows) {
  // One cell per column: a number fits the shortest text std::to_chars makes of it (whole numbers of every length,
  // with and without trailing zeros, on both sides of zero and of 10^15, and fractions); a text fits its widest line
  // as the file stores it (invalid bytes, overlong forms and surrogates shown as U+FFFD), in both memory modes and
  // streamed.
  std::vector<double> numbers = {1,
                                 -1,
                                 0.5,
                                 -0.0,
                                 0,
                                 10,
                                 100,
                                 1000,
                                 100000,
                                 1000000,
                                 -1000000,
                                 12300,
                                 1234567,
                                 1e14,
                                 999999999999999,
                                 1e15,
                                 -1e15,
                                 1e15 + 10,
                                 123456789012345.0,
                                 2e20,
                                 1.5e-7};
  std::uint64_t x = 88172645463325252ULL;  // xorshift: the same cases on every run
  // The comma expression runs the three steps in order and returns the new state. The seed must
  // not be zero, since zero would stay zero for good.
  const auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
  for (int i = 0; i < 300; ++i) {
    // There is at least one digit, and always fewer trailing zeros than digits, so the leading
    // digit is never one of the zeros. With digits = 5 and zeros = 2 the loop below appends two
    // random digits and then two zeros, as in 47300.
    const std::uint64_t digits = 1 + next() % 16, zeros = next() % digits;
    double v = static_cast<double>(next() % 9 + 1);
    for (std::uint64_t d = 1; d < digits; ++d) v = v * 10 + static_cast<double>(d < digits - zeros ? next() % 10 : 0);
    numbers.push_back(i % 2 ? -v : v);
  }
  // Broken sequences stand beside valid neighbours that differ by little: the overlong e0 80 80
  // beside e0 a0 80 (U+0800), the surrogate ed a0 80 beside ed 9f bf (U+D7FF). The cut-off e1 ba
  // is never completed by chance, since no piece begins with a continuation byte.
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           " ",
                                           "&",
                                           "<",
                                           "ư",
                                           "ệ",
                                           "\n",
                                           "\xff",
                                           "\xe1\xba",
                                           "🙂",
                                           "xxxxxxxxx",
                                           "\xc0\x80",
                                           "\xc2\xa0",
                                           "\xe0\x80\x80",
                                           "\xe0\xa0\x80",
                                           "\xed\xa0\x80",
                                           "\xed\x9f\xbf",
                                           "\xef\xbf\xbd"};
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) {
    std::string t;
    // At least one piece goes into each text; an empty plain text would write no cell to read
    // back.
    for (std::uint64_t n = 1 + next() % 30; n > 0; --n) t += pieces[next() % pieces.size()];
    texts.push_back(t);
  }
  for (const WorkbookOptions options : {WorkbookOptions{}, WorkbookOptions{.constant_memory = true},
                                        WorkbookOptions{.constant_memory = true, .stream_rows = true}}) {
    testing::TempDir dir;
    auto book = Workbook::create(dir.path() / "w.xlsx", options);
    ASSERT_OK(book);
    Sheet& sheet = **book->add_sheet("Rộng");
    sheet.fit_columns_to_content();
    std::uint32_t col = 0;
    // All cases share row 0 with a column each, so no width is the maximum of several cells and a
    // mismatch points at a single case.
    for (const double v : numbers) ASSERT_OK(sheet.number(0, col++, v));
    for (const std::string& t : texts) ASSERT_OK(sheet.text(0, col++, t));
    ASSERT_OK(book->save());
    const auto read = read_xlsx(dir.path() / "w.xlsx").sheet("Rộng");
    for (std::uint32_t c = 0; c < col; ++c) {
      // The row is 1, a single digit, so dropping the last character leaves the column letters:
      // "AB1" gives "AB".
      const std::string ref = cell_ref(0, c), letters = ref.substr(0, ref.size() - 1);
      double expected;
      if (c < numbers.size()) {
        char buffer[64];
        // to_chars writes no terminator; the length is the distance to the returned pointer. It
        // picks the shorter notation, so 100000 counts as "1e+05", five characters and not six,
        // and -0.0 as "-0", two.
        expected = static_cast<double>(std::to_chars(buffer, buffer + sizeof buffer, numbers[c]).ptr - buffer);
      } else {
        // Measured on the text read back from this file and not on the input, because what the
        // column shows is the text after invalid bytes were replaced.
        expected = widest_line(read.text(ref));
      }
      if (expected == 0) {  // only line ends: no width
        EXPECT_FALSE(read.widths.contains(letters)) << ref;
        continue;
      }
      EXPECT_EQ(read.widths.at(letters), expected) << ref << " " << options.constant_memory << options.stream_rows;
    }
  }
}

TEST(WorkbookLayer, ColumnsFitAskedAfterTheCellsStillFit) {
  // Asked for before, between or after the writes: every cell counts.
  for (int when : {0, 1, 2}) {
    testing::TempDir dir;
    // The case that asks between the writes runs in constant-memory mode, the other two in memory.
    Workbook book = open_book(dir.path() / "w.xlsx", when == 1);
    Sheet& sheet = **book.add_sheet("Nội dung");
    if (when == 0) sheet.fit_columns_to_content();
    ASSERT_OK(sheet.text(0, 0, "Tiêu đề dài mười chín"));  // 21 characters
    // Column A can only come out at 21 if the text written before this call still counts.
    if (when == 1) sheet.fit_columns_to_content();
    ASSERT_OK(sheet.number(1, 1, 1234567.25));  // "1234567.25"
    if (when == 2) sheet.fit_columns_to_content();
    ASSERT_OK(book.save());
    const auto s = read_xlsx(dir.path() / "w.xlsx").sheet("Nội dung");
    EXPECT_EQ(s.widths.at("A"), 21) << when;
    EXPECT_EQ(s.widths.at("B"), 10) << when;
  }
  // Not asked for: no width at all.
  testing::TempDir dir;
  Workbook book = open_book(dir.path() / "w.xlsx", true);
  Sheet& sheet = **book.add_sheet("Nội dung");
  ASSERT_OK(sheet.text(0, 0, "Tiêu đề dài mười chín"));
  ASSERT_OK(book.save());
  EXPECT_TRUE(read_xlsx(dir.path() / "w.xlsx").sheet("Nội dung").widths.empty());
}

TEST(WorkbookLayer, EmptyWorkbookHasTheWritersOneSheet) {
  testing::TempDir dir;
  Workbook book = open_book(dir.path() / "e.xlsx", true);
  ASSERT_OK(book.save());
  // No sheet was added, yet the file has one, since a workbook without a sheet is not valid.
  EXPECT_EQ(read_xlsx(dir.path() / "e.xlsx").sheet_names, std::vector<std::string>{"Sheet1"});
  EXPECT_FALSE(book.save().ok());  // saved once; no more writes
}

TEST(WorkbookLayer, NumbersKeepTheirDecimalPointUnderADecimalCommaLocale) {
  if (!testing::program_on_path("localedef")) GTEST_SKIP() << "localedef is missing";
  testing::TempDir dir;
  const auto locales = dir.path() / "locales";
  std::filesystem::create_directories(locales);
  // Only the numbers of a Vietnamese locale: a decimal comma and a dot between thousands (-c: the other categories
  // are left undefined on purpose).
  testing::put(dir.path() / "vi_numbers",
               "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n");
  // The locale is compiled into the test's own folder, so the test does not depend on the ones
  // installed. The output is kept to explain the skip if the locale cannot be loaded.
  const auto made = testing::run_process(
      {"localedef", "-c", "-i", (dir.path() / "vi_numbers").string(), "-f", "UTF-8", (locales / "vi.UTF-8").string()});
  ::setenv("LOCPATH", locales.c_str(), 1);
  // LOCPATH has to be set while newlocale looks the name up, and is removed right after so that
  // later lookups are unaffected. With no base locale, the categories outside the mask are those
  // of the C locale.
  locale_t vi = newlocale(LC_NUMERIC_MASK, "vi.UTF-8", static_cast<locale_t>(nullptr));
  ::unsetenv("LOCPATH");
  if (vi == static_cast<locale_t>(nullptr)) GTEST_SKIP() << made.output;
  // uselocale changes the calling thread alone and returns what was in force, which is put back at
  // the end.
  const locale_t before = uselocale(vi);
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.1f", 1.5);
  EXPECT_STREQ(shown, "1,5");  // the locale is in force
  for (bool constant_memory : {false, true}) {
    const auto path = dir.path() / (constant_memory ? "c.xlsx" : "n.xlsx");
    Workbook book = open_book(path, constant_memory);
    Sheet& sheet = **book.add_sheet("S");
    ASSERT_OK(sheet.number(0, 0, 1.5));
    ASSERT_OK(sheet.column_width(0, 12.5));
    ASSERT_OK(sheet.row_height(1, 18.5));
    ASSERT_OK(sheet.number(1, 0, 2.25));
    ASSERT_OK(book.save());
    const std::string xml = testing::xlsx_part(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(xml.find("<v>1.5</v>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<v>2.25</v>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("ht=\"18.5\""), std::string::npos) << xml;
    // Without this, a number written once correctly and once with a comma would pass the checks
    // above.
    EXPECT_EQ(xml.find("1,5"), std::string::npos) << xml;
  }
  // The old locale goes back before the new one is freed; freeing a locale that a thread still
  // uses is undefined.
  uselocale(before);
  freelocale(vi);
}

// ---- Saving ----

TEST(WorkbookSave, ReplacesTheTargetOnlyWhenComplete) {
  testing::TempDir dir;
  const auto target = dir.path() / "out.xlsx";
  testing::put(target, "an older file");
  // Taken before the workbook exists, as the baseline for the check that dropping it closes the
  // descriptors it opened.
  const std::size_t open_files = entries_in("/proc/self/fd");
  {
    // This workbook leaves its scope without a save, after enough rows to have put its temporary
    // files to use.
    Workbook dropped = open_book(target, true);
    Sheet& sheet = **dropped.add_sheet("S");
    for (std::uint32_t r = 0; r < 2000; ++r) ASSERT_OK(sheet.number(r, 0, r));
  }
  EXPECT_EQ(testing::contents(target), "an older file");
  EXPECT_EQ(entries_in(dir.path()), 1u);               // no temporary file left beside it
  EXPECT_EQ(entries_in("/proc/self/fd"), open_files);  // nor a row file of the dropped sheet

  Workbook book = open_book(target);
  ASSERT_OK((*book.add_sheet("S"))->text(0, 0, "mới"));
  ASSERT_OK(book.save());
  EXPECT_EQ(read_xlsx(target).sheet("S").text("A1"), "mới");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// Every part of `path` read to its end by libzip, which checks each part's CRC there: the parts' names, or why one
// could not be read.
std::vector<std::string> parts_read_to_the_end(const std::filesystem::path& path) {
  int error = 0;
  // ZIP_CHECKCONS has libzip compare the local headers with the central directory on opening, so
  // an archive whose two records disagree fails here.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) return {"cannot open: " + std::to_string(error)};
  std::vector<std::string> parts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* part = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::string outcome = st.name;
    // Trouble is appended after a space. The caller relies on this: it takes a space in an entry
    // as a failure, which works because the part names themselves have none.
    if (st.comp_method != ZIP_CM_DEFLATE) outcome += " not deflated";
    char buffer[65536];
    zip_int64_t n = 0;
    zip_uint64_t total = 0;
    while (part && (n = zip_fread(part, buffer, sizeof buffer)) > 0) total += static_cast<zip_uint64_t>(n);
    // Three ways to fail: the part did not open, a read returned a negative count (a wrong CRC
    // shows up like this at the end), or fewer or more bytes came than the directory states.
    // Without a part the reason comes from the archive.
    if (!part || n < 0 || total != st.size) {
      outcome += std::string(" unreadable: ") + (part ? zip_file_strerror(part) : zip_strerror(archive));
    }
    if (part) zip_fclose(part);
    parts.push_back(outcome);
  }
  // Closes the archive without writing anything back.
  zip_discard(archive);
  return parts;
}

TEST(WorkbookSave, LargeSheetsAreDeflatedOnSeveralThreadsIntoAnOrdinaryFile) {
  EXPECT_TRUE(zip_parts_in_parallel()) << "the program must export minizip's entry points of zip_parts.cpp";
  testing::TempDir dir;
  const auto target = dir.path() / "large.xlsx";
  Workbook book = open_book(target, true);
  constexpr std::uint32_t kRows = 15000;  // megabytes of sheet XML: several pieces
  std::vector<std::function<Status()>> jobs;
  for (const char* name : {"Một", "Hai"}) {
    // The pointer, not the loop variable, is what the job keeps, so each job holds on to its own
    // sheet after the loop has moved on.
    Sheet* sheet = *book.add_sheet(name);
    jobs.push_back([sheet] {
      Status s;
      for (std::uint32_t r = 0; s && r < kRows; ++r) {
        s = sheet->text(r, 0, "Hàng hóa số " + std::to_string(r) + " của sheet " + sheet->name());
        if (s) s = sheet->number(r, 1, r * 1234.5);
        // A blank asked for by name is written even in the plain style, unlike an empty plain
        // text; the cell count at the end relies on it.
        if (s && r % 3 == 0) s = sheet->blank(r, 2, kPlain);
      }
      return s;
    });
  }
  ASSERT_OK(fill_sheets_concurrently(jobs));
  ASSERT_OK(book.save());

  const std::vector<std::string> parts = parts_read_to_the_end(target);
  ASSERT_FALSE(parts.empty());
  for (const std::string& part : parts) EXPECT_EQ(part.find(' '), std::string::npos) << part;
  // A low bound, to make sure that the rows reached the archive at all.
  EXPECT_GT(std::filesystem::file_size(target), 100000u);

  const auto read = read_xlsx(target);
  ASSERT_EQ(read.error, "");
  for (const char* name : {"Một", "Hai"}) {
    const testing::XlsxSheet& sheet = read.sheet(name);
    EXPECT_EQ(sheet.text("A1"), std::string("Hàng hóa số 0 của sheet ") + name);
    // A row from the middle, next to the first and the last, would show a piece that was lost or
    // joined in the wrong order.
    EXPECT_EQ(sheet.text("A7501"), std::string("Hàng hóa số 7500 của sheet ") + name);
    EXPECT_EQ(sheet.text("A15000"), std::string("Hàng hóa số 14999 của sheet ") + name);
    EXPECT_EQ(sheet.cells.at("B15000").number, 14999 * 1234.5);
    // Two cells in each row plus a blank in every third, rounded up because row 0 has one: 30,000
    // + 5,000 = 35,000.
    EXPECT_EQ(sheet.cells.size(), kRows * 2 + (kRows + 2) / 3);
  }
}

TEST(WorkbookSave, AFolderThatCannotTakeTheFileFailsAtOnceWithTheSystemsReason) {
  testing::TempDir dir;
  const auto target = dir.path() / "missing" / "out.xlsx";
  auto book = Workbook::create(target);
  // The failure must come from create and not from save, before a caller has spent time on filling
  // sheets.
  ASSERT_FALSE(book.ok());
  EXPECT_EQ(book.error(), "Không tạo được file Excel " + target.string() +
                              ": Không tìm thấy tệp hoặc thư mục (No such file or directory, os error 2)");
}

TEST(WorkbookSave, AnExistingNameIsKeptWhenNotToBeReplaced) {
  testing::TempDir dir;
  const auto target = dir.path() / "out_1.xlsx";
  testing::put(target, "someone else's");
  Workbook book = open_book(target);
  // The argument false forbids replacing. Creating the workbook on a taken name still works, and
  // the refusal comes at the save.
  const Status saved = book.save(false);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.kind(), ErrorKind::AlreadyExists);
  EXPECT_EQ(saved.error(), "Đã có file cùng tên: " + target.string());
  EXPECT_EQ(testing::contents(target), "someone else's");
  // The workbook is still alive here, so it is the refused save, not the destructor, that must
  // have left nothing beside the target.
  EXPECT_EQ(entries_in(dir.path()), 1u);

  Workbook fresh = open_book(dir.path() / "out_2.xlsx");
  EXPECT_OK(fresh.save(false));
}

TEST(WorkbookSave, AFileHeldOpenByAnotherProgramIsLeftAlone) {
  testing::TempDir dir;
  // LibreOffice keeps a lock file beside a document it has open.
  const auto by_office = dir.path() / "a.xlsx";
  testing::put(by_office, "open in LibreOffice");
  // The name is what counts in the pattern: ".~lock.", the document's name, then "#", in the same
  // folder.
  testing::put(dir.path() / ".~lock.a.xlsx#", ",user,host,01.01.2025 10:00,file:///home/user/.config/libreoffice/4;");
  EXPECT_TRUE(held_by_another_program(by_office));
  Workbook first = open_book(by_office);
  // The save looks for the holder itself; the call to held_by_another_program above is not needed
  // for the refusal.
  Status saved = first.save();
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.kind(), ErrorKind::Locked);
  EXPECT_EQ(saved.error(), "File đang được chương trình khác mở: " + by_office.string());
  EXPECT_EQ(testing::contents(by_office), "open in LibreOffice");

  // A program holding a lock on the file itself.
  const auto by_lock = dir.path() / "b.xlsx";
  testing::put(by_lock, "locked");
  // Opened for writing because a write lock needs a descriptor that can write.
  const int fd = ::open(by_lock.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The zeroed fields matter: start 0 with length 0 covers the whole file however long it is, and
  // an OFD lock requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // An OFD lock belongs to the open file and not to the process, so it conflicts with other
  // descriptors of this same process. An ordinary F_SETLK lock would not, and the test could not
  // play the other program.
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  Workbook second = open_book(by_lock);
  saved = second.save();
  ::close(fd);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.kind(), ErrorKind::Locked);
  EXPECT_EQ(testing::contents(by_lock), "locked");
  // Closing the descriptor released the lock, so the file counts as free again; a file that does
  // not exist is not held either.
  EXPECT_FALSE(held_by_another_program(by_lock));
  EXPECT_FALSE(held_by_another_program(dir.path() / "none.xlsx"));
}

}  // namespace
}  // namespace sokara::workbook

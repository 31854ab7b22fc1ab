#include "reports/sheet_pl142.h"

#include <fmt/format.h>

#include <array>
#include <map>

#include "core/rounding.h"
#include "core/utf8.h"
#include "reports/report_styles.h"
#include "reports/vat_groups.h"

namespace sokara::reports {

namespace {

using workbook::HAlign;
using workbook::Sheet;
using workbook::Style;
using workbook::StyleId;
using workbook::VAlign;

// One width per column; the form is six columns wide, which the merges (0 to 5) and the row
// helpers also assume.
constexpr double kWidths[] = {8, 48, 22, 16, 16, 22};

struct Styles {
  StyleId title, note, section, header, numbering, cell, money, band;
};

// Registers the styles in the workbook once per sheet and hands back their ids, which the cell
// writes below reuse.
Styles add_styles(workbook::Workbook& book) {
  Styles s;
  s.title = book.add_style(Style().with_bold().with_font_size(12));
  s.note = book.add_style(Style().with_italic().with_font_color(0x666666));
  s.section =
      book.add_style(Style().with_bold().with_fill(0xD9E2F3).with_align(HAlign::Left).with_vertical(VAlign::Center));
  s.header = book.add_style(header_style().with_wrap());
  s.numbering = book.add_style(Style().with_bold().with_align(HAlign::Center).with_thin_border());
  s.cell = book.add_style(Style().with_thin_border().with_vertical(VAlign::Center));
  s.money = book.add_style(bordered_amount_style());
  s.band = book.add_style(stripe_style());
  return s;
}

// Six texts of one row, in one style.
Status write_row(Sheet& sheet, std::uint32_t row, const std::array<const char*, 6>& texts, StyleId style) {
  for (std::uint32_t col = 0; col < 6; ++col) {
    if (Status s = sheet.text(row, col, texts[col], style); !s) return s;
  }
  return {};
}

// The row of a section without groups: the number 1, then five empty cells.
Status write_empty_line(Sheet& sheet, std::uint32_t row, const Styles& styles) {
  Status s = sheet.number(row, 0, 1, styles.cell);
  // The status is part of the loop condition, so a failed cell ends the loop and its error is what
  // gets returned.
  for (std::uint32_t col = 1; s && col < 6; ++col) s = sheet.text(row, col, "", styles.cell);
  return s;
}

}  // namespace

Status write_sheet_pl142(workbook::Workbook& book, Sheet& sheet, TemplateDirection direction,
                         const std::vector<TemplateItemLine>& lines, std::vector<std::string>& notes) {
  const Styles styles = add_styles(book);
  for (std::uint32_t col = 0; col < std::size(kWidths); ++col) {
    if (Status s = sheet.column_width(col, kWidths[col]); !s) return s;
  }
  Status s = sheet.merge(0, 0, 0, 5, "PHỤ LỤC GIẢM THUẾ GTGT (PL 142/2024/QH15)", styles.title);
  if (s) {
    s = sheet.merge(1, 0, 1, 5,
                    "Bảng kê hàng hóa, dịch vụ được giảm thuế GTGT còn 8% trong kỳ (dùng đối chiếu / tải HTKK)",
                    styles.note);
  }
  if (s) {
    s = sheet.merge(2, 0, 2, 5,
                    "Lưu ý HTKK: bắt buộc điền STT liên tục; chỉ kê mặt hàng 8%; được gom theo tên hàng trong kỳ; cột "
                    "(4)(5)(6) có thể để trống khi tải lên để HTKK tự tính.",
                    styles.note);
  }
  if (!s) return s;

  // The 8% lines, grouped by their trimmed name in byte order.
  bool any_eight = false;
  std::map<std::string, double> groups;
  for (const TemplateItemLine& line : lines) {
    if (vat_rate_group(line.rate_text) != kGroupEight) continue;
    // Set before the name is checked, so an 8% line with a blank name still suppresses the "no 8%
    // lines" note although it adds no group.
    any_eight = true;
    const std::string name(trim_unicode_space(line.item_name));
    // The first use of a name creates its sum at 0. Names must match exactly after trimming, so
    // two spellings that differ in case form two groups.
    if (!name.empty()) groups[name] += line.amount;
  }
  if (!any_eight) notes.push_back("PL142: không có dòng hàng thuế suất 8% trong kỳ — sheet chỉ có khung form.");

  s = sheet.merge(4, 0, 4, 5,
                  "I. Hàng hóa, dịch vụ mua vào trong kỳ được áp dụng mức thuế suất thuế giá trị gia tăng 8% (áp dụng "
                  "cho người nộp thuế kê khai theo phương pháp khấu trừ thuế)",
                  styles.section);
  if (s) s = sheet.row_height(4, 36);
  if (s) {
    s = write_row(
        sheet, 5,
        {"STT", "Tên hàng hóa, dịch vụ", "Giá trị hàng hóa, dịch vụ mua vào chưa có thuế GTGT được khấu trừ trong kỳ",
         "Thuế GTGT của hàng hóa, dịch vụ mua vào được khấu trừ trong kỳ", "", ""},
        styles.header);
  }
  if (s) s = write_row(sheet, 6, {"(1)", "(2)", "(3)", "(4)", "", ""}, styles.numbering);
  if (!s) return s;

  // Section I from row index 7; `section_two` is the row index of section II's title.
  std::uint32_t section_two = 0;
  if (direction == TemplateDirection::Purchases && !groups.empty()) {
    std::uint32_t row = 7;
    std::uint64_t n = 0;
    for (const auto& [name, amount] : groups) {
      // `n` is raised before it is written, so numbering starts at 1 and runs without gaps.
      s = sheet.number(row, 0, static_cast<double>(++n), styles.cell);
      if (s) s = sheet.text(row, 1, name, styles.cell);
      if (s) s = sheet.number(row, 2, amount, styles.money);
      // Tax is rounded on the group's sum, not line by line. Two lines of 6 give 12 * 8 / 100 =
      // 0.96, shown as 1, while rounding each 0.48 separately would give 0.
      if (s) s = sheet.number(row, 3, round_half_away_from_zero(amount * 8 / 100), styles.money);
      if (s) s = sheet.text(row, 4, "", styles.cell);
      if (s) s = sheet.text(row, 5, "", styles.cell);
      // Odd-numbered rows are banded, beginning with the first.
      if (s && n % 2 == 1) s = sheet.row_style(row, styles.band);
      if (!s) return s;
      ++row;
    }
    // Section II follows the last group directly: three groups fill rows 7 to 9 and its title goes
    // to row 10.
    section_two = row;
  } else {
    s = write_empty_line(sheet, 7, styles);
    if (s && direction == TemplateDirection::Sales) {
      s = sheet.text(8, 1, "(Phần mua vào để trống khi xuất hóa đơn bán ra)", styles.note);
    }
    if (!s) return s;
    // For sales, row 7 is the blank line, row 8 the remark and row 9 a gap, so the title is at 10.
    // A purchase export without groups has no remark, so the title is at 8.
    section_two = direction == TemplateDirection::Sales ? 10 : 8;
  }

  s = sheet.merge(section_two, 0, section_two, 5, "II. Hàng hóa, dịch vụ bán ra trong kỳ", styles.section);
  if (s) {
    s = write_row(sheet, section_two + 1,
                  {"STT", "Tên hàng hóa, dịch vụ", "Giá trị hàng hóa, dịch vụ chưa có thuế GTGT",
                   "Thuế suất thuế GTGT theo quy định", "Thuế suất thuế GTGT sau giảm",
                   "Thuế GTGT của hàng hóa, dịch vụ bán ra được giảm"},
                  styles.header);
  }
  if (s) s = sheet.row_height(section_two + 1, 48);
  if (s) {
    s = write_row(sheet, section_two + 2, {"(1)", "(2)", "(3)", "(4)", "(5)=(4)x80%", "(6)=(3)x[(4)-(5)]"},
                  styles.numbering);
  }
  if (!s) return s;

  // Title, header and numbering take three rows; with the title at 10, the data starts at 13.
  const std::uint32_t first_line = section_two + 3;
  if (direction == TemplateDirection::Sales && !groups.empty()) {
    std::uint32_t row = first_line;
    std::uint64_t n = 0;
    for (const auto& [name, amount] : groups) {
      s = sheet.number(row, 0, static_cast<double>(++n), styles.cell);
      if (s) s = sheet.text(row, 1, name, styles.cell);
      if (s) s = sheet.number(row, 2, amount, styles.money);
      if (s) s = sheet.number(row, 3, 10, styles.cell);
      if (s) s = sheet.number(row, 4, 8, styles.cell);
      // The reduction is the 2 points between the fixed rates 10 and 8 written just before, in
      // line with the column formula (3)x[(4)-(5)]: an amount of 1,000,000 gives 20,000. As in
      // section I, the group's sum is rounded once.
      if (s) s = sheet.number(row, 5, round_half_away_from_zero(amount * 2 / 100), styles.money);
      if (s && n % 2 == 1) s = sheet.row_style(row, styles.band);
      if (!s) return s;
      ++row;
    }
    // Counts the distinct names, not the goods lines, and is reached only after every group row
    // was written.
    notes.push_back(fmt::format("PL142 phần II: {} mặt hàng 8% (đã gom theo tên).", groups.size()));
  } else {
    s = write_empty_line(sheet, first_line, styles);
    if (s && direction == TemplateDirection::Purchases) {
      s = sheet.text(first_line + 1, 1, "(Phần bán ra để trống khi xuất hóa đơn mua vào)", styles.note);
    }
    if (!s) return s;
  }
  return sheet.freeze_panes(first_line, 0);
}

}  // namespace sokara::reports

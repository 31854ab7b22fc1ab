/*
 * Collects cells in memory and writes them out with libxlsxwriter. The setters of a sheet store
 * cells in a map keyed by row and column, and fit_columns measures what is stored at that moment,
 * so it belongs after the cells it should cover. write_workbook first turns the styles into
 * formats, in the same order, because a cell names its style by index. It then passes the sheets
 * to write_sheet, closes the library's workbook and only after that moves the temporary file to
 * its destination.
 */
#include "documents/xlsx_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>

#include "core/fs.h"
#include "core/utf8.h"

namespace sokara::documents {

namespace {

// The text as Excel can hold it: at most kMaxCellChars characters.
std::string cell_text(std::string text) {
  if (text.size() <= kMaxCellChars) return text;  // never more characters than bytes
  // `cut` is the byte offset where character number kMaxCellChars - 1, counted from 0, starts. For
  // 40000 ASCII letters it is 32766: that many letters stay and "…" makes 32767. Cutting at a
  // decoded position never splits a UTF-8 sequence.
  std::size_t chars = 0, cut = 0;
  for (std::size_t pos = 0; pos < text.size(); ++chars) {
    if (chars == kMaxCellChars - 1) cut = pos;
    pos += utf8_decode_at(text, pos).length;
  }
  if (chars <= kMaxCellChars) return text;
  text.resize(cut);
  text += "…";
  return text;
}

// The shortest decimal form that reads back as the same double, so 0.1 gives 3 characters. It only
// serves to measure column widths; the cell itself gets the double.
std::string number_text(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? std::string(buffer, end) : std::string();
}

// The widest line of a text, in characters.
double text_width(std::string_view text) {
  std::size_t widest = 0, current = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\n') {
      widest = std::max(widest, current);
      current = 0;
      ++pos;
      continue;
    }
    pos += utf8_decode_at(text, pos).length;
    ++current;
  }
  // The last line has no "\n" after it, so it is compared here: "ab\ncdef" gives 4.
  return static_cast<double>(std::max(widest, current));
}

// The format belongs to the workbook and is freed when that is closed, so it must not be used
// afterwards.
lxw_format* make_format(lxw_workbook* wb, const CellStyle& style) {
  lxw_format* format = workbook_add_format(wb);
  if (style.bold) format_set_bold(format);
  if (style.font_color) format_set_font_color(format, *style.font_color);
  if (style.fill_color) {
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, *style.fill_color);
  }
  if (style.thin_border) format_set_border(format, LXW_BORDER_THIN);
  if (style.wrap) format_set_text_wrap(format);
  if (style.vertical_center) format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
  return format;
}

lxw_error write_sheet(lxw_workbook* wb, const Sheet& sheet, const std::vector<lxw_format*>& formats) {
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name().c_str());
  if (!ws) return LXW_ERROR_SHEETNAME_ALREADY_USED;
  for (const auto& [col, width] : sheet.widths()) {
    if (lxw_error e = worksheet_set_column(ws, col, col, width, nullptr); e != LXW_NO_ERROR) return e;
  }
  // The split lies above row 1 and left of column 0, which keeps row 0 in view and no column.
  if (sheet.frozen_top_row()) worksheet_freeze_panes(ws, 1, 0);
  for (const auto& [at, cell] : sheet.cells()) {
    // A style index must come from the styles of the same workbook; at() throws for one out of
    // range.
    lxw_format* format = cell.style ? formats.at(*cell.style) : nullptr;
    lxw_error e = LXW_NO_ERROR;
    switch (cell.kind) {
      case SheetCell::Kind::Text:
        e = worksheet_write_string(ws, at.first, at.second, cell.text.c_str(), format);
        break;
      case SheetCell::Kind::Number:
        e = worksheet_write_number(ws, at.first, at.second, cell.number, format);
        break;
      case SheetCell::Kind::InternalLink:
        e = worksheet_write_url_opt(ws, at.first, at.second, cell.target.c_str(), format, cell.text.c_str(), nullptr);
        break;
    }
    if (e != LXW_NO_ERROR) return e;
  }
  return LXW_NO_ERROR;
}

}  // namespace

// A later cell at the same row and column replaces the earlier one whole, its kind and style
// included.
void Sheet::text(std::uint32_t row, std::uint16_t col, std::string value, std::optional<std::size_t> style) {
  SheetCell cell;
  cell.text = cell_text(std::move(value));
  cell.style = style;
  cells_[{row, col}] = std::move(cell);
}

void Sheet::number(std::uint32_t row, std::uint16_t col, double value, std::optional<std::size_t> style) {
  SheetCell cell;
  cell.kind = SheetCell::Kind::Number;
  cell.number = value;
  cell.style = style;
  cells_[{row, col}] = std::move(cell);
}

// Only the shown text is cut to the cell limit; the target is kept as given.
void Sheet::internal_link(std::uint32_t row, std::uint16_t col, std::string target, std::string shown) {
  SheetCell cell;
  cell.kind = SheetCell::Kind::InternalLink;
  cell.target = std::move(target);
  cell.text = cell_text(std::move(shown));
  cells_[{row, col}] = std::move(cell);
}

void Sheet::fit_columns() {
  std::map<std::uint16_t, double> content;
  for (const auto& [at, cell] : cells_) {
    const double width = cell.kind == SheetCell::Kind::Number ? static_cast<double>(number_text(cell.number).size())
                                                              : text_width(cell.text);
    double& widest = content[at.second];
    widest = std::max(widest, std::min(width, kMaxColumnWidth));
  }
  for (const auto& [col, width] : content) {
    // Widths only grow here: a column set to 20 with content of 12 stays 20, one set to 8 becomes
    // 12. Columns without cells are left alone.
    auto set = widths_.find(col);
    if (set == widths_.end() || set->second < width) widths_[col] = width;
  }
}

Status write_workbook(const Workbook& workbook, const std::filesystem::path& destination) {
  const std::filesystem::path temporary = temporary_path_beside(destination);
  // Removal uses an error code of its own, so a failure to delete the temporary file neither
  // throws nor hides the text of the first error.
  auto fail = [&](std::string text) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    return Status(Err{std::move(text)});
  };
  lxw_workbook* wb = workbook_new(temporary.c_str());
  if (!wb) return fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  std::vector<lxw_format*> formats;
  for (const CellStyle& style : workbook.styles) formats.push_back(make_format(wb, style));
  lxw_error error = LXW_NO_ERROR;
  for (const Sheet& sheet : workbook.sheets) {
    if (error == LXW_NO_ERROR) error = write_sheet(wb, sheet, formats);
  }
  // Closing writes the file; it also frees the workbook, so it happens whatever went wrong before.
  const lxw_error closed = workbook_close(wb);
  // An error from writing a sheet came first and explains more, so the result of closing counts
  // only when there was none.
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) return fail(lxw_strerror(error));
  if (Status s = commit_temporary_file(temporary, destination, true); !s) return fail(s.error());
  return {};
}

}  // namespace sokara::documents

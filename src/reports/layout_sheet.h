// What the import layout sheets (BR, MV, Bangke, smartHD, smartBN) share: a fixed list of column names held as a JSON
// text, placeholder columns ("col", "col_N") that are dropped, a header row, one row per goods line whose cells are
// texts (no style of their own), numbers ("#,##0") or nothing, every other data row striped, and the header frozen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"
#include "reports/template_lines.h"
#include "workbook/workbook.h"

namespace sokara::reports {

// One cell of a layout row: nothing (the cell stays blank), a text (written as it is, without a style of its own; an
// empty text writes nothing) or a number (written in the amount style).
using LayoutCell = std::variant<std::monostate, std::string, double>;

// The cells of one sheet row by column name. Names are the layout's own constant texts, which outlive the row. A row
// may hold names its sheet does not show (never written) and lack names it shows (left blank).
class LayoutRow {
 public:
  LayoutRow() { cells_.reserve(40); }
  void text(std::string_view name, std::string value) { set(name, std::move(value)); }
  void number(std::string_view name, double value) { set(name, value); }
  void empty(std::string_view name) { set(name, std::monostate{}); }

  // The cell of `name`; null when the row has no entry for it.
  const LayoutCell* find(std::string_view name) const;
  // Whether the cell of `name` holds a number or a text that is not empty.
  bool fills(std::string_view name) const;
  const std::vector<std::pair<std::string_view, LayoutCell>>& cells() const { return cells_; }

 private:
  void set(std::string_view name, LayoutCell cell);
  std::vector<std::pair<std::string_view, LayoutCell>> cells_;
};

// The names of a layout's column list (a JSON array of strings); an empty list when the text does not parse.
std::vector<std::string> parse_layout_columns(std::string_view json_text);

// "col" in any letter case, or "col_" followed by ASCII digits only (none included), white space around it ignored.
bool is_placeholder_column(std::string_view name);
std::vector<std::string> drop_placeholder_columns(const std::vector<std::string>& names);
// The rows of a layout sheet in order: the row of line k (from 0).
using LayoutRowAt = std::function<LayoutRow(std::size_t k)>;

// The names that are not placeholders and that some of the `count` rows fills (a number, or a text that is not
// empty), in order. Each row is made and dropped in turn, so the rows are never held together; the rows of a long
// sheet are made in a few ranges side by side, so `row_at` is called from several threads at once.
std::vector<std::string> drop_unfilled_columns(const std::vector<std::string>& names, std::size_t count,
                                               const LayoutRowAt& row_at);

// The width of a layout column by its name: 8, 32 or 14 characters.
double layout_column_width(std::string_view name);

// The columns a layout sheet shows, with each name's column index.
class LayoutColumns {
 public:
  explicit LayoutColumns(std::vector<std::string> names);
  // The index refers to the names held here, so the columns stay where they were made.
  LayoutColumns(const LayoutColumns&) = delete;
  LayoutColumns& operator=(const LayoutColumns&) = delete;
  const std::vector<std::string>& names() const { return names_; }
  // The column index of `name`, or -1 when the sheet does not show it.
  std::int64_t index_of(std::string_view name) const;

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string_view, std::uint32_t> index_;
};

// Sets each column's width and writes the names in the first row in the header style.
Status write_layout_header(workbook::Workbook& book, workbook::Sheet& sheet, const LayoutColumns& columns);
// Writes the cells of `row` that the sheet shows into sheet row index `sheet_row`.
Status write_layout_row(workbook::Sheet& sheet, std::uint32_t sheet_row, const LayoutColumns& columns,
                        const LayoutRow& row, workbook::StyleId amount);

// The body of every layout sheet once its columns are chosen: the header row, `count` rows from the second sheet row
// on (the 1st, 3rd, 5th ... striped as a whole), the header frozen. The first failure ends the sheet.
Status write_layout_sheet(workbook::Workbook& book, workbook::Sheet& sheet, const LayoutColumns& columns,
                          std::size_t count, const LayoutRowAt& row_at);

// The invoice's fields the layouts share: its date as DD/MM/YYYY ("" without one), the month and year of it (0
// without one), and the line's rate without blanks and trailing "%" ("10%" gives "10", "KCT" stays "KCT").
std::string layout_date_text(const TemplateItemLine& line);
int layout_month(const TemplateItemLine& line);
int layout_year(const TemplateItemLine& line);
std::string rate_without_percent(std::string_view rate_text);

}  // namespace sokara::reports

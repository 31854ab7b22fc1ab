#include "reports/layout_sheet.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "core/json.h"
#include "core/utf8.h"
#include "reports/report_styles.h"
#include "reports/vat_groups.h"

namespace sokara::reports {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The number at [pos, pos + len) of an invoice date "YYYY-MM-DD"; 0 when the date is absent or not in that form.
int date_part(const TemplateItemLine& line, std::size_t pos, std::size_t len) {
  const auto& date = line.invoice->ngay_hd;
  if (!date || date->size() < 10 || (*date)[4] != '-' || (*date)[7] != '-') return 0;
  int value = 0;
  const char* first = date->data() + pos;
  const auto [end, ec] = std::from_chars(first, first + len, value);
  return ec == std::errc() && end == first + len ? value : 0;
}

}  // namespace

void LayoutRow::set(std::string_view name, LayoutCell cell) {
  for (auto& [n, c] : cells_) {
    if (n == name) {
      c = std::move(cell);
      return;
    }
  }
  cells_.emplace_back(name, std::move(cell));
}

const LayoutCell* LayoutRow::find(std::string_view name) const {
  for (const auto& [n, c] : cells_) {
    if (n == name) return &c;
  }
  return nullptr;
}

bool LayoutRow::fills(std::string_view name) const {
  const LayoutCell* cell = find(name);
  if (cell == nullptr) return false;
  if (const auto* text = std::get_if<std::string>(cell)) return !text->empty();
  return std::holds_alternative<double>(*cell);
}

std::vector<std::string> parse_layout_columns(std::string_view json_text) {
  Json parsed;
  if (!parse_json(json_text, parsed) || !parsed.is_array()) return {};
  std::vector<std::string> names;
  names.reserve(parsed.size());
  for (const Json& name : parsed) {
    if (name.is_string()) names.push_back(name.get<std::string>());
  }
  return names;
}

bool is_placeholder_column(std::string_view name) {
  const std::string_view trimmed = trim_unicode_space(name);
  std::string lower(trimmed);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  if (lower == "col") return true;
  if (!lower.starts_with("col_")) return false;
  return std::all_of(lower.begin() + 4, lower.end(), is_ascii_digit);
}

std::vector<std::string> drop_placeholder_columns(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  std::copy_if(names.begin(), names.end(), std::back_inserter(kept),
               [](const std::string& name) { return !is_placeholder_column(name); });
  return kept;
}

std::vector<std::string> drop_unfilled_columns(const std::vector<std::string>& names, std::size_t count,
                                               const LayoutRowAt& row_at) {
  // One pass over the rows gathers every name some row fills.
  std::unordered_set<std::string_view> filled;
  for (std::size_t k = 0; k < count; ++k) {
    const LayoutRow row = row_at(k);
    for (const auto& [name, cell] : row.cells()) {
      if (row.fills(name)) filled.insert(name);
    }
  }
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!is_placeholder_column(name) && filled.contains(name)) kept.push_back(name);
  }
  return kept;
}

double layout_column_width(std::string_view name) {
  static const std::unordered_set<std::string_view> narrow = {"Id", "TS", "STT", "col", "TS_GTGT"};
  static const std::unordered_set<std::string_view> wide = {"Tên",      "Tên vt",    "Tên hàng",  "Địa chỉ",
                                                            "TENDM",    "TENKH",     "DIACHI",    "MATHANG",
                                                            "DIENGIAI", "KHACHHANG", "DIACHI_NGD"};
  if (narrow.contains(name)) return 8;
  if (wide.contains(name)) return 32;
  return 14;
}

LayoutColumns::LayoutColumns(std::vector<std::string> names) : names_(std::move(names)) {
  for (std::uint32_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i], i);
}

std::int64_t LayoutColumns::index_of(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? -1 : static_cast<std::int64_t>(it->second);
}

Status write_layout_header(workbook::Workbook& book, workbook::Sheet& sheet, const LayoutColumns& columns) {
  const workbook::StyleId header = book.add_style(header_style());
  const auto& names = columns.names();
  for (std::uint32_t col = 0; col < names.size(); ++col) {
    if (Status s = sheet.column_width(col, layout_column_width(names[col])); !s) return s;
    if (Status s = sheet.text(0, col, names[col], header); !s) return s;
  }
  return {};
}

Status write_layout_row(workbook::Sheet& sheet, std::uint32_t sheet_row, const LayoutColumns& columns,
                        const LayoutRow& row, workbook::StyleId amount) {
  for (const auto& [name, cell] : row.cells()) {
    const std::int64_t col = columns.index_of(name);
    if (col < 0) continue;
    const auto c = static_cast<std::uint32_t>(col);
    Status s;
    if (const auto* text = std::get_if<std::string>(&cell)) {
      s = sheet.text(sheet_row, c, *text);
    } else if (const auto* number = std::get_if<double>(&cell)) {
      s = sheet.number(sheet_row, c, *number, amount);
    }
    if (!s) return s;
  }
  return {};
}

Status write_layout_sheet(workbook::Workbook& book, workbook::Sheet& sheet, const LayoutColumns& columns,
                          std::size_t count, const LayoutRowAt& row_at) {
  if (Status s = write_layout_header(book, sheet, columns); !s) return s;
  const workbook::StyleId amount = book.add_style(workbook::Style().with_number_format("#,##0"));
  const workbook::StyleId stripe = book.add_style(stripe_style());
  for (std::size_t k = 0; k < count; ++k) {
    const auto sheet_row = static_cast<std::uint32_t>(k + 1);
    if (Status s = write_layout_row(sheet, sheet_row, columns, row_at(k), amount); !s) return s;
    if (k % 2 == 0) {
      if (Status s = sheet.row_style(sheet_row, stripe); !s) return s;
    }
  }
  return sheet.freeze_panes(1, 0);
}

std::string layout_date_text(const TemplateItemLine& line) { return day_month_year(line.invoice->ngay_hd); }

int layout_month(const TemplateItemLine& line) { return date_part(line, 5, 2); }

int layout_year(const TemplateItemLine& line) { return date_part(line, 0, 4); }

std::string rate_without_percent(std::string_view rate_text) {
  std::string_view rate = trim_unicode_space(rate_text);
  while (!rate.empty() && rate.back() == '%') rate.remove_suffix(1);
  return std::string(trim_unicode_space(rate));
}

}  // namespace sokara::reports

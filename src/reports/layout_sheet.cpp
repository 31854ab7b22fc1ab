/*
 * Turns rows that name their cells into sheet rows, matching names to column positions only at
 * writing time. A column list is parsed from JSON, can be reduced by one of the drop functions,
 * and is indexed by LayoutColumns; write_layout_sheet then writes the header and asks row_at for
 * one row after another. drop_unfilled_columns also makes every row just to see which names it
 * fills, so a callback used for both steps must give the same rows each time. Names travel as
 * views, so their texts must outlive the rows.
 */
#include "reports/layout_sheet.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "core/json.h"
#include "core/thread.h"
#include "core/utf8.h"
#include "reports/report_styles.h"
#include "reports/vat_groups.h"

namespace sokara::reports {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The number at [pos, pos + len) of an invoice date "YYYY-MM-DD"; 0 when the date is absent or not in that form.
int date_part(const TemplateItemLine& line, std::size_t pos, std::size_t len) {
  // Length and dashes are checked before any access at pos, so pos + len must stay within 10. The
  // parse must use up all len characters: a month of "1x" gives 0, not 1.
  const auto& date = line.invoice->ngay_hd;
  if (!date || date->size() < 10 || (*date)[4] != '-' || (*date)[7] != '-') return 0;
  int value = 0;
  const char* first = date->data() + pos;
  const auto [end, ec] = std::from_chars(first, first + len, value);
  return ec == std::errc() && end == first + len ? value : 0;
}

bool same_name(std::string_view a, std::string_view b) {
  // The names are constant texts: most are the very same bytes, and the first byte tells most others apart.
  if (a.size() != b.size()) return false;
  // Equal addresses with equal sizes mean equal bytes, so nothing is compared. The empty test also
  // guards a[0] below.
  if (a.data() == b.data() || a.empty()) return true;
  return a[0] == b[0] && a == b;
}

bool cell_fills(const LayoutCell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return !text->empty();
  return std::holds_alternative<double>(cell);
}

// The column of each cell of a row by the cell's place in it: the rows of one sheet are made by one function, which
// names their cells in the same order, so a name is looked up again only where a row differs from the one before.
class ColumnsBySlot {
 public:
  explicit ColumnsBySlot(const LayoutColumns& columns) : columns_(columns) {}
  std::int64_t at(std::size_t slot, std::string_view name) {
    if (slot >= slots_.size()) slots_.resize(slot + 1);
    Slot& known = slots_[slot];
    // A name the sheet does not show is remembered too, with index -1, so it costs no further
    // lookup while it keeps its slot. The name kept here is compared with later rows, after its
    // own row is gone.
    if (!known.looked_up || !same_name(known.name, name)) known = Slot{true, name, columns_.index_of(name)};
    return known.index;
  }

 private:
  struct Slot {
    // Tells a slot never used from one looked up for an empty name, which would otherwise compare
    // equal.
    bool looked_up = false;
    std::string_view name;
    std::int64_t index = -1;
  };
  // Held by reference, so the columns must outlive this object.
  const LayoutColumns& columns_;
  std::vector<Slot> slots_;
};

Status write_row(workbook::Sheet& sheet, std::uint32_t sheet_row, ColumnsBySlot& columns, const LayoutRow& row,
                 workbook::StyleId amount) {
  const auto& cells = row.cells();
  for (std::size_t slot = 0; slot < cells.size(); ++slot) {
    const auto& [name, cell] = cells[slot];
    const std::int64_t col = columns.at(slot, name);
    if (col < 0) continue;
    const auto c = static_cast<std::uint32_t>(col);
    // An empty cell matches neither branch and leaves its position untouched.
    if (const auto* text = std::get_if<std::string>(&cell)) {
      if (Status s = sheet.text(sheet_row, c, *text); !s) return s;
    } else if (const auto* number = std::get_if<double>(&cell)) {
      if (Status s = sheet.number(sheet_row, c, *number, amount); !s) return s;
    }
  }
  return {};
}

}  // namespace

// Setting a name again replaces its cell but keeps its first place, so each name occurs once and
// the slot order stays stable for ColumnsBySlot.
void LayoutRow::set(std::string_view name, LayoutCell cell) {
  for (auto& [n, c] : cells_) {
    if (same_name(n, name)) {
      c = std::move(cell);
      return;
    }
  }
  cells_.emplace_back(name, std::move(cell));
}

const LayoutCell* LayoutRow::find(std::string_view name) const {
  for (const auto& [n, c] : cells_) {
    if (same_name(n, name)) return &c;
  }
  return nullptr;
}

bool LayoutRow::fills(std::string_view name) const {
  const LayoutCell* cell = find(name);
  return cell != nullptr && cell_fills(*cell);
}

std::vector<std::string> parse_layout_columns(std::string_view json_text) {
  Json parsed;
  if (!parse_json(json_text, parsed) || !parsed.is_array()) return {};
  std::vector<std::string> names;
  names.reserve(parsed.size());
  for (const Json& name : parsed) {
    // Entries that are not strings are skipped and later names move up: ["A", 1, "B"] gives A and
    // B in columns 0 and 1.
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
  // all_of over an empty range is true, so "col_" alone counts; "COL_12" does too, while "col_1a"
  // does not.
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
  // The rows are looked at in a few ranges side by side, each gathering every name some row of it fills (a row holds
  // each name once). A name already gathered at the same place of the row before is not looked up again.
  constexpr std::size_t kRowsPerPiece = 8192;
  constexpr std::size_t kMaxPieces = 4;
  // 5000 rows give 0, raised to 1 piece; 20000 give 2; 40000 or more stay at 4.
  const std::size_t pieces = std::clamp<std::size_t>(count / kRowsPerPiece, 1, kMaxPieces);
  // Each piece fills a set of its own, so the threads need no lock; the sets are read together
  // only after run_in_pieces returns.
  std::vector<std::unordered_set<std::string_view>> filled_by_piece(pieces);
  run_in_pieces("sokara-columns", count, pieces, [&](std::size_t piece, std::size_t first, std::size_t last) {
    std::unordered_set<std::string_view>& filled = filled_by_piece[piece];
    std::vector<std::string_view> gathered_at;
    for (std::size_t k = first; k < last; ++k) {
      const LayoutRow row = row_at(k);
      const auto& cells = row.cells();
      if (gathered_at.size() < cells.size()) gathered_at.resize(cells.size());
      for (std::size_t slot = 0; slot < cells.size(); ++slot) {
        const auto& [name, cell] = cells[slot];
        // A cell that fills nothing leaves gathered_at alone, so a blank between two filled rows
        // does not cause another insert. An empty entry means nothing was gathered at that slot
        // yet.
        if (!cell_fills(cell) || (!gathered_at[slot].empty() && same_name(gathered_at[slot], name))) continue;
        // The set keeps the view, not the row's cell, so it stays valid when the row is dropped at
        // the end of this pass.
        filled.insert(name);
        gathered_at[slot] = name;
      }
    }
  });
  const auto filled_anywhere = [&filled_by_piece](const std::string& name) {
    return std::any_of(filled_by_piece.begin(), filled_by_piece.end(),
                       [&name](const auto& filled) { return filled.contains(name); });
  };
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!is_placeholder_column(name) && filled_anywhere(name)) kept.push_back(name);
  }
  return kept;
}

double layout_column_width(std::string_view name) {
  static const std::unordered_set<std::string_view> narrow = {"Id", "TS", "STT", "col", "TS_GTGT"};
  static const std::unordered_set<std::string_view> wide = {"Tên",      "Tên vt",    "Tên hàng",  "Địa chỉ",
                                                            "TENDM",    "TENKH",     "DIACHI",    "MATHANG",
                                                            "DIENGIAI", "KHACHHANG", "DIACHI_NGD"};
  // Matching is exact, including letter case and accents: "STT" gives 8, "stt" gives 14.
  if (narrow.contains(name)) return 8;
  if (wide.contains(name)) return 32;
  return 14;
}

LayoutColumns::LayoutColumns(std::vector<std::string> names) : names_(std::move(names)) {
  // The keys are views into names_, which must therefore be complete before this loop and never
  // change afterwards. emplace keeps the first of equal names: with A, B, A the cells of A go to
  // column 0, and column 2 gets only its header.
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
  // The slot memory lasts for this one row, so each cell is looked up afresh; write_layout_sheet
  // keeps one across its rows instead.
  ColumnsBySlot by_slot(columns);
  return write_row(sheet, sheet_row, by_slot, row, amount);
}

Status write_layout_sheet(workbook::Workbook& book, workbook::Sheet& sheet, const LayoutColumns& columns,
                          std::size_t count, const LayoutRowAt& row_at) {
  if (Status s = write_layout_header(book, sheet, columns); !s) return s;
  // Both styles are added once, before the loop, and their ids are reused for all rows.
  const workbook::StyleId amount = book.add_style(workbook::Style().with_number_format("#,##0"));
  const workbook::StyleId stripe = book.add_style(stripe_style());
  ColumnsBySlot by_slot(columns);
  for (std::size_t k = 0; k < count; ++k) {
    // Sheet row 0 holds the header, so line k = 0 goes to sheet row 1, which is also the first
    // striped one.
    const auto sheet_row = static_cast<std::uint32_t>(k + 1);
    if (Status s = write_row(sheet, sheet_row, by_slot, row_at(k), amount); !s) return s;
    if (k % 2 == 0) {
      if (Status s = sheet.row_style(sheet_row, stripe); !s) return s;
    }
  }
  return sheet.freeze_panes(1, 0);
}

std::string layout_date_text(const TemplateItemLine& line) { return day_month_year(line.invoice->ngay_hd); }

// In "2024-03-15" the month starts at position 5, and "03" gives 3.
int layout_month(const TemplateItemLine& line) { return date_part(line, 5, 2); }

int layout_year(const TemplateItemLine& line) { return date_part(line, 0, 4); }

std::string rate_without_percent(std::string_view rate_text) {
  // The first trim exposes a trailing "%", the last removes blanks that stood before it: " 10 % "
  // becomes "10 %", then "10 ", then "10". The loop stops at the first other character, so "8% %"
  // gives "8%".
  std::string_view rate = trim_unicode_space(rate_text);
  while (!rate.empty() && rate.back() == '%') rate.remove_suffix(1);
  return std::string(trim_unicode_space(rate));
}

}  // namespace sokara::reports

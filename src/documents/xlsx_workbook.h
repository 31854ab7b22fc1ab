// Workbooks described in memory (sheets of text, number and link cells with a few cell styles) and written as one
// XLSX file with libxlsxwriter: into a temporary file beside the destination, renamed over it only when complete,
// so a failed export never harms a file that was there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace sokara::documents {

// Excel keeps at most this many characters in a cell; a longer text is cut, ending with "…".
inline constexpr std::size_t kMaxCellChars = 32767;
// The widest column Excel allows, in characters.
inline constexpr double kMaxColumnWidth = 255;

struct CellStyle {
  bool bold = false;
  std::optional<std::uint32_t> font_color;  // 0xRRGGBB
  std::optional<std::uint32_t> fill_color;  // 0xRRGGBB, solid
  bool thin_border = false;                 // on all four sides
  bool wrap = false;
  bool vertical_center = false;
};

struct SheetCell {
  enum class Kind { Text, Number, InternalLink } kind = Kind::Text;
  std::string text;  // the text, or the link's shown text
  double number = 0;
  std::string target;                // InternalLink: "internal:'Sheet'!A2"
  std::optional<std::size_t> style;  // index into the workbook's styles; none: no format
};

class Sheet {
 public:
  explicit Sheet(std::string name) : name_(std::move(name)) {}

  void set_name(std::string name) { name_ = std::move(name); }
  void text(std::uint32_t row, std::uint16_t col, std::string value, std::optional<std::size_t> style = {});
  void number(std::uint32_t row, std::uint16_t col, double value, std::optional<std::size_t> style = {});
  void internal_link(std::uint32_t row, std::uint16_t col, std::string target, std::string shown);
  void column_width(std::uint16_t col, double width) { widths_[col] = width; }
  void freeze_top_row() { freeze_top_row_ = true; }
  // Every column with cells as wide as its widest cell (its longest line, in characters), at most 255; a width set
  // before stays when it is the wider.
  void fit_columns();

  const std::string& name() const { return name_; }
  const std::map<std::pair<std::uint32_t, std::uint16_t>, SheetCell>& cells() const { return cells_; }
  const std::map<std::uint16_t, double>& widths() const { return widths_; }
  bool frozen_top_row() const { return freeze_top_row_; }

 private:
  std::string name_;
  std::map<std::pair<std::uint32_t, std::uint16_t>, SheetCell> cells_;
  std::map<std::uint16_t, double> widths_;
  bool freeze_top_row_ = false;
};

struct Workbook {
  std::vector<CellStyle> styles;
  std::vector<Sheet> sheets;

  std::size_t add_style(CellStyle style) {
    styles.push_back(style);
    return styles.size() - 1;
  }
};

// Writes the workbook to `destination`, replacing a file there only once the new one is complete. The error is the
// workbook writer's or the file system's text.
Status write_workbook(const Workbook& workbook, const std::filesystem::path& destination);

}  // namespace sokara::documents

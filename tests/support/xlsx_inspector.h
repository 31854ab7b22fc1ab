// An independent reader of XLSX files for tests: the package's parts are read with libzip and libxml2, never with
// the writer that made them, and give each sheet's cells with their resolved styles, merged ranges, column widths,
// row heights and row styles, and frozen panes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sokara::testing {

// A cell format as the file declares it. Colours are RGB hex in upper case ("1E3A5F"); empty means the default.
struct XlsxStyle {
  bool bold = false;
  bool italic = false;
  double font_size = 11;
  std::string font_color;
  std::string fill;          // a solid fill's colour
  bool thin_border = false;  // thin on all four sides
  std::string align;         // "left", "center", "right"; empty: general
  std::string vertical;      // "center", "top"; empty: bottom
  bool wrap = false;
  std::string number_format;  // "#,##0", "dd/mm/yyyy"; empty: General
  friend bool operator==(const XlsxStyle&, const XlsxStyle&) = default;

  // The settings that differ from the default, in a fixed order: "bold italic size=12 color=666666 fill=1E3A5F
  // border align=center vertical=center wrap format=#,##0"; "" for the default look.
  std::string describe() const;
};

struct XlsxCell {
  enum class Kind { Text, Number, Blank } kind = Kind::Blank;
  std::string text;
  double number = 0;
  int style_index = 0;  // the cell's "s" attribute; 0 when absent
  XlsxStyle style;      // the format of style_index
};

struct XlsxRow {
  std::optional<double> height;    // points, when set
  std::optional<XlsxStyle> style;  // the row's own format, when it has one
};

struct XlsxSheet {
  std::string name;
  std::map<std::string, XlsxCell> cells;  // by "A1" reference
  std::vector<std::string> merges;        // "A1:F1", in file order
  std::map<std::string, double> widths;   // by column letters, in characters as Excel shows them
  std::map<std::uint32_t, XlsxRow> rows;  // by 1-based row number, rows that carry attributes
  std::uint32_t frozen_rows = 0;
  std::uint32_t frozen_cols = 0;

  // The cell, or null when the file holds none there.
  const XlsxCell* cell(const std::string& ref) const;
  // The text of a text cell; "" for a blank or missing cell; "<number N>" for a number cell.
  std::string text(const std::string& ref) const;
  // The value of a number cell; NaN otherwise.
  double number(const std::string& ref) const;
  // The highest row number holding a cell (0 when none).
  std::uint32_t last_row() const;
  // The texts of row `row` from column A to the last column holding a cell in any row: text cells as they are, number
  // cells in shortest decimal form (fmt's "{}"), blanks empty.
  std::vector<std::string> row_texts(std::uint32_t row) const;
};

struct XlsxBook {
  std::vector<std::string> sheet_names;  // in workbook order
  std::map<std::string, XlsxSheet> sheets;
  std::string error;  // why the file could not be read; empty when it was

  // The sheet; a test failure and an empty sheet when the book has none of that name.
  const XlsxSheet& sheet(const std::string& name) const;
};

// Reads the workbook at `path`.
XlsxBook read_xlsx(const std::filesystem::path& path);

// The raw text of one part of the package ("xl/worksheets/sheet1.xml"); empty when it is missing.
std::string xlsx_part(const std::filesystem::path& path, const std::string& part);

// Every part of the package by name, each read to its end (so its CRC is checked), but docProps/core.xml, which holds
// the time the file was made; "<unreadable>" for a part that could not be read, and one entry "<cannot open>" when
// the file is no archive.
std::map<std::string, std::string> xlsx_parts_but_the_time(const std::filesystem::path& path);

}  // namespace sokara::testing

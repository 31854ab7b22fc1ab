// The rows of a streamed sheet: each row's XML exactly as libxlsxwriter writes a constant-memory sheet's rows, deflated
// as the rows come into an unnamed temporary file, instead of written out plain and copied twice more at save. At
// save the compressed rows go into the sheet's part between the writer's own header and footer (zip_parts.h), so the
// file holds the same bytes as one whose rows the writer wrote itself.
//
// Rows come from top to bottom and the caller checks the format's limits; the cells of one row may come in any
// order, and a cell written twice keeps its last value, as with the writer. The sheet's extent is counted as the
// writer counts it (a row's look counts its row at the sheet's first column).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "workbook/parallel_deflate.h"

namespace sokara::workbook {

// The compressed rows of one sheet: a raw deflate stream ended by a sync flush, so that more blocks can follow.
struct CompressedRows {
  int fd = -1;  // the temporary file, read from its start; StreamedRows owns it
  std::uint64_t compressed_bytes = 0;
  std::uint64_t input_bytes = 0;  // the rows' XML
  std::uint32_t crc = 0;          // CRC-32 of the rows' XML
};

// The cells and rows a sheet spans, as the writer keeps them: kNoRow / kNoColumn while nothing counted.
struct SheetExtent {
  static constexpr std::uint32_t kNoRow = 1048576;
  static constexpr std::uint16_t kNoColumn = 16384;
  std::uint32_t first_row = kNoRow, last_row = 0;
  std::uint16_t first_col = kNoColumn, last_col = 0;
};

class StreamedRows {
 public:
  // Opens the temporary file in `folder`, where no name of it is left (the file goes once it is closed); fails with
  // the system's reason. The rows are deflated as `deflate` says (its final_block is not used: the stream always
  // ends with a sync flush).
  static Result<std::unique_ptr<StreamedRows>> create(const std::filesystem::path& folder, DeflateSettings deflate);
  ~StreamedRows();
  StreamedRows(const StreamedRows&) = delete;
  StreamedRows& operator=(const StreamedRows&) = delete;

  // Cells of `row`, at or below the rows written so far; `xf` is the format's index in the workbook (0: none). A
  // text is valid UTF-8 of at most 32,767 characters, written up to its first NUL as the writer does; an empty one
  // is a blank cell. False when the temporary file could not take the rows (see error()).
  bool text(std::uint32_t row, std::uint16_t col, std::string_view value, std::int32_t xf);
  bool number(std::uint32_t row, std::uint16_t col, double value, std::int32_t xf);
  bool blank(std::uint32_t row, std::uint16_t col, std::int32_t xf);
  // The look of `row`: its height in points (15 is the default) and its format's index, when it has a format (which
  // marks the row's format custom even when its index is 0).
  bool row_look(std::uint32_t row, double height, std::optional<std::int32_t> xf);

  // Writes the last row and ends the stream; the rows are then ready. False as for the cells.
  bool finish();
  const CompressedRows& rows() const { return rows_; }
  const SheetExtent& extent() const { return extent_; }
  // Why the rows could not be written, in Vietnamese; empty while nothing failed.
  const std::string& error() const { return error_; }

 private:
  struct Cell {
    std::uint16_t col = 0;
    std::size_t at = 0, size = 0;  // in cells_xml_
  };

  StreamedRows(int fd, DeflateSettings deflate);
  bool enter(std::uint32_t row);
  void cell_start(std::uint16_t col, std::int32_t xf, std::string_view tail);
  void cell_end();
  void count_cell(std::uint32_t row, std::uint16_t col);
  bool flush_row();
  bool emit(std::string_view xml);

  CompressedRows rows_;
  SheetExtent extent_;
  std::unique_ptr<ParallelDeflate> deflate_;
  std::string error_;
  bool finished_ = false;

  // The row being filled.
  bool row_open_ = false;
  std::uint32_t row_ = 0;
  bool has_look_ = false;
  double height_ = 15;
  std::optional<std::int32_t> row_xf_;
  std::string cells_xml_;
  std::vector<Cell> cells_;
  bool in_order_ = true;  // every cell right of the one before

  std::string out_;                          // rows waiting to be deflated
  std::vector<std::string> column_letters_;  // "<c r=\"A", "<c r=\"B", ... as far as used
  char row_number_[16] = {};                 // the open row's number, from 1
  std::size_t row_number_size_ = 0;
};

}  // namespace sokara::workbook

// Every workbook the application writes goes through this one layer over libxlsxwriter: named styles, cells written
// as they come (row by row in constant-memory mode), column widths fitted to content, dates checked against the years
// a workbook can hold, numbers written with a decimal point whatever the user's locale, and a save that writes a
// temporary file in the target's folder and renames it over the target, so a failed save never harms a file that
// was there. The sheets of one workbook may be filled from several threads at once, one thread per sheet.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace sokara::workbook {

// Limits of the workbook format.
inline constexpr std::size_t kMaxCellChars = 32767;
inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;
inline constexpr double kMaxColumnWidth = 255;

enum class HAlign { General, Left, Center, Right };
enum class VAlign { Bottom, Center, Top };

// A cell style. Everything left unset keeps the writer's default: Calibri 11, no fill, no border, general alignment
// and number format.
struct Style {
  bool bold = false;
  bool italic = false;
  std::optional<double> font_size;          // points
  std::optional<std::uint32_t> font_color;  // 0xRRGGBB
  std::optional<std::uint32_t> fill_color;  // 0xRRGGBB, solid
  bool thin_border = false;                 // on all four sides
  HAlign align = HAlign::General;
  VAlign vertical = VAlign::Bottom;
  bool wrap = false;
  std::string number_format;  // "#,##0", "dd/mm/yyyy"; empty: General

  // The same style with one setting changed, for building a style in one expression.
  Style with_bold() const {
    return with([](Style& s) { s.bold = true; });
  }
  Style with_italic() const {
    return with([](Style& s) { s.italic = true; });
  }
  Style with_font_size(double points) const {
    return with([&](Style& s) { s.font_size = points; });
  }
  Style with_font_color(std::uint32_t rgb) const {
    return with([&](Style& s) { s.font_color = rgb; });
  }
  Style with_fill(std::uint32_t rgb) const {
    return with([&](Style& s) { s.fill_color = rgb; });
  }
  Style with_thin_border() const {
    return with([](Style& s) { s.thin_border = true; });
  }
  Style with_align(HAlign a) const {
    return with([&](Style& s) { s.align = a; });
  }
  Style with_vertical(VAlign v) const {
    return with([&](Style& s) { s.vertical = v; });
  }
  Style with_wrap() const {
    return with([](Style& s) { s.wrap = true; });
  }
  Style with_number_format(std::string format) const {
    return with([&](Style& s) { s.number_format = std::move(format); });
  }

  friend bool operator==(const Style&, const Style&) = default;

 private:
  template <class F>
  Style with(F change) const {
    Style copy = *this;
    change(copy);
    return copy;
  }
};

// A style added to one workbook. kPlain is the explicit empty style: a cell written with it shows the default look
// even in a row that carries a row style, where a cell without any style would take the row's.
struct StyleId {
  std::uint32_t index = 0;
  friend bool operator==(StyleId, StyleId) = default;
};
inline constexpr StyleId kPlain{0};

// "A1" notation of a cell (row and column from 0).
std::string cell_ref(std::uint32_t row, std::uint32_t col);

// The text as a cell can hold it: at most kMaxCellChars characters, a longer text cut to end with "…". For
// workbooks that show outside documents; reports refuse such a text instead (Sheet::text fails).
std::string clip_cell_text(std::string text);

class FormatTable;
class StreamedRows;

// One worksheet of a Workbook, valid while the workbook lives. Every write can fail with a Vietnamese text naming the
// sheet and the cell: a row or column beyond the format's limits, a text of more than kMaxCellChars characters, a
// date outside the years 1900 to 9999, or (constant-memory mode) a row above one already passed. A sheet of a workbook
// that streams its rows (WorkbookOptions::stream_rows) takes no links.
class Sheet {
 public:
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;
  ~Sheet();

  const std::string& name() const { return name_; }

  // A text cell. An empty text writes nothing when the style is kPlain, and a styled blank cell otherwise.
  Status text(std::uint32_t row, std::uint32_t col, const std::string& value, StyleId style = kPlain);
  Status number(std::uint32_t row, std::uint32_t col, double value, StyleId style = kPlain);
  // A date as a workbook date value (shown through the style's number format).
  Status date(std::uint32_t row, std::uint32_t col, std::chrono::year_month_day value, StyleId style);
  Status blank(std::uint32_t row, std::uint32_t col, StyleId style);
  // A link to `target` ("internal:'Sheet'!A2" or an address) showing `shown`; without a style it has the writer's
  // hyperlink look.
  Status link(std::uint32_t row, std::uint32_t col, const std::string& target, const std::string& shown,
              std::optional<StyleId> style = {});
  // Merges the range and writes `value` into its first cell; every cell of the range carries `style`. In
  // constant-memory mode the range may reach below the current row: its lower rows are filled as the sheet gets
  // there.
  Status merge(std::uint32_t first_row, std::uint32_t first_col, std::uint32_t last_row, std::uint32_t last_col,
               const std::string& value, StyleId style);

  Status column_width(std::uint32_t col, double width);
  // Row height in points, and the row's own style (what its unwritten cells show); both may be set on one row.
  Status row_height(std::uint32_t row, double points);
  Status row_style(std::uint32_t row, StyleId style);
  // Freezes the rows above `row` and the columns left of `col`.
  Status freeze_panes(std::uint32_t row, std::uint32_t col);

  // At save, every column is widened to its widest cell (the longest line of a text, in characters), at most
  // kMaxColumnWidth; a width set with column_width stays when it is the wider. Every cell counts, whether written
  // before or after this call.
  void fit_columns_to_content() { fit_ = true; }

 private:
  friend class Workbook;
  struct PendingMerge {
    std::uint32_t first_row, first_col, last_row, last_col;
    std::string value;
    StyleId style;
  };
  struct RowLook {
    double height = 0;  // 0: default
    std::optional<StyleId> style;
  };

  Sheet(lxw_worksheet* ws, std::string name, FormatTable& formats, bool constant_memory,
        std::unique_ptr<StreamedRows> stream);
  lxw_format* format(StyleId style);
  Status check(int error, std::uint32_t row, std::uint32_t col) const;
  Status reach(std::uint32_t row, std::uint32_t col);
  // Whether a write at the cell has nothing to reach: within the format's limits and, in constant-memory mode, in
  // the row being written.
  bool within_current_row(std::uint32_t row, std::uint32_t col) const {
    return row < kMaxRows && col < kMaxColumns && (!constant_memory_ || row == current_row_);
  }
  Status enter_row(std::uint32_t row);
  Status apply_row_look(std::uint32_t row);
  void note_width(std::uint32_t col, double chars);
  std::int32_t xf(StyleId style);
  Status stream_failed(std::uint32_t row, std::uint32_t col) const;
  // `text` is valid UTF-8 of `written_chars` characters up to its first NUL, where the writer ends it.
  Status put_text(std::uint32_t row, std::uint32_t col, const std::string& text, std::size_t written_chars,
                  StyleId style);
  Status put_blank(std::uint32_t row, std::uint32_t col, StyleId style);
  Status add_streamed_range(const PendingMerge& range);
  Status finish();

  lxw_worksheet* ws_;
  std::string name_;
  FormatTable& formats_;
  std::vector<lxw_format*> known_formats_;  // this sheet's copy of the formats added so far
  bool constant_memory_;
  std::uint32_t current_row_ = 0;
  std::vector<PendingMerge> pending_;
  std::map<std::uint32_t, RowLook> rows_;
  bool fit_ = false;
  std::map<std::uint32_t, double> set_widths_;
  std::vector<double> content_widths_;       // by column: the widest cell written so far, in characters
  std::unique_ptr<char[]> row_file_buffer_;  // the constant-memory row file's, which the writer closes at save
  std::unique_ptr<StreamedRows> stream_;     // the rows, when the workbook streams them
};

struct WorkbookOptions {
  // Rows are written to a temporary file as soon as a later row is started, so memory does not grow with the sheet;
  // each sheet must then be written from top to bottom (see Sheet::merge for ranges).
  bool constant_memory = false;
  // With constant_memory: this layer writes each sheet's rows itself, as the writer's own XML, deflated as they come
  // into a temporary file, and the save puts them into the sheet's part as they are (streamed_rows.h), instead of
  // the writer writing them plain to a temporary file and copying them twice more at save. The file holds the same
  // bytes either way. Its sheets take no links. Without the exports of zip_parts.h the writer writes the rows
  // itself.
  bool stream_rows = false;
  // With stream_rows: the threads that deflate each sheet's rows (0: one per processor, at most 8) and the rows' bytes
  // each takes at a time. Each thread holds about two pieces and its compressor's buffers, and every sheet has
  // threads of its own: a workbook whose sheets are filled at the same time gives each a few, with small pieces.
  unsigned sheet_deflate_threads = 0;
  std::size_t sheet_deflate_piece_bytes = std::size_t{1} << 20;
};

// A workbook on its way to one target file. Nothing appears under the target's name until save() succeeds; a
// workbook dropped without saving leaves nothing behind. Its temporary files live in a folder of its own beside the
// target (readable by this user only), which goes when the workbook is saved or dropped, whatever the outcome. A
// sheet part or file over 4 GB is written with ZIP64 when its rows are streamed; otherwise the save fails.
class Workbook {
 public:
  // Starts a workbook for `target`. Fails at once, with the system's reason, when the target's folder cannot take a
  // new file. The first call fixes the allocator's thresholds for the whole process (glibc's M_TRIM_THRESHOLD and
  // M_MMAP_THRESHOLD at 4 MiB), so that memory the sheets' threads free goes back to the system.
  static Result<Workbook> create(const std::filesystem::path& target, WorkbookOptions options = {});

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  // The workbook's id of `style`; adding a style equal to one added before gives that one's id. Safe to call from
  // the threads that fill the sheets.
  StyleId add_style(const Style& style);
  // Adds a worksheet after the others; a name the format refuses (empty, over 31 characters, one of []:*?/\, or one
  // already used) fails with a Vietnamese text. Safe to call while other sheets are being filled.
  Result<Sheet*> add_sheet(const std::string& name);
  std::size_t sheet_count() const;
  const std::filesystem::path& target() const;

  // Writes the workbook and gives it the target's name. A target that another program holds open (a LibreOffice
  // lock file beside it, or a lock on the file) is left alone: ErrorKind::Locked. With `replace` false an existing
  // target is kept: ErrorKind::AlreadyExists. A workbook without sheets is saved with the writer's one empty sheet.
  // After save(), whatever its outcome, the workbook takes no more writes.
  Status save(bool replace = true);

 private:
  struct State;
  explicit Workbook(std::unique_ptr<State> state);
  static Status save_file(State& state, bool replace);
  std::unique_ptr<State> state_;
};

// Runs the jobs at the same time, one thread each, and answers once every one has ended: the first failure in the
// jobs' order, or success. Each job fills sheets of its own (a sheet is never written by two jobs) and may add
// styles and sheets; the workbook's save comes after. What a job throws is thrown here once all have ended.
// Only for a constant-memory workbook: in the in-memory mode the writer keeps one string table for all its sheets,
// which two sheets written at once would both change.
Status fill_sheets_concurrently(const std::vector<std::function<Status()>>& jobs);

// Whether another program holds `path` open for its own use: a LibreOffice lock file ".~lock.NAME#" beside it, or a
// record lock on the file.
bool held_by_another_program(const std::filesystem::path& path);

}  // namespace sokara::workbook

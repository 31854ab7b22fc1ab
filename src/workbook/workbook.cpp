#include "workbook/workbook.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/allocator.h"
#include "core/byte_words.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/thread.h"
#include "core/utf8.h"
#include "workbook/parallel_deflate.h"
#include "workbook/streamed_rows.h"
#include "workbook/zip_parts.h"

namespace sokara::workbook {

namespace {

// libxlsxwriter writes numbers with printf, which follows the thread's locale: a user whose locale writes decimal
// commas would get numbers the file format cannot read. Every call into the writer runs under the C locale.
class CNumericLocale {
 public:
  CNumericLocale() : previous_(uselocale(c_locale())) {}
  ~CNumericLocale() { uselocale(previous_); }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  static locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
  }
  locale_t previous_;
};

std::string sheet_name_error(lxw_error error, const std::string& name) {
  switch (error) {
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
      return fmt::format("Tên sheet quá 31 ký tự: {}", name);
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
      return fmt::format("Tên sheet chứa ký tự không được phép ([ ] : * ? / \\): {}", name);
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
      return fmt::format("Tên sheet không được bắt đầu hay kết thúc bằng dấu nháy đơn: {}", name);
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
      return fmt::format("Tên sheet đã có trong workbook: {}", name);
    default:
      return fmt::format("Tên sheet không hợp lệ: {} ({})", name, lxw_strerror(error));
  }
}

// What one pass over a text tells: whether it is valid UTF-8 and, when it is, its widest line (in characters) and
// its characters up to its first NUL, where the writer ends it.
struct TextScan {
  bool valid = true;
  std::size_t widest = 0;
  std::size_t written = 0;
};

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid character of two or three bytes at `pos` (U+0080 to U+FFFF but the surrogates); 0 for
// anything else, which utf8_decode_at then judges.
std::size_t two_or_three_byte_character(std::string_view text, std::size_t pos) {
  const std::size_t left = text.size() - pos;
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead >= 0xC2 && lead <= 0xDF)
    return left >= 2 && is_continuation(static_cast<unsigned char>(text[pos + 1])) ? 2 : 0;
  if (lead < 0xE0 || lead > 0xEF || left < 3) return 0;
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  const auto third = static_cast<unsigned char>(text[pos + 2]);
  const bool overlong = lead == 0xE0 && second < 0xA0;
  const bool surrogate = lead == 0xED && second >= 0xA0;
  return is_continuation(second) && is_continuation(third) && !overlong && !surrogate ? 3 : 0;
}

TextScan scan_text(std::string_view text) {
  constexpr std::size_t kNoNul = std::string_view::npos;
  std::size_t widest = 0, current = 0, chars = 0, chars_before_nul = kNoNul;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.size() - pos >= 8) {  // eight ASCII characters at once, when none ends a line or the text
      const std::uint64_t word = byte_words::load(text.data() + pos);
      if (byte_words::all_ascii(word) && !byte_words::any_zero(word) && !byte_words::any_equal(word, '\n')) {
        pos += 8, current += 8, chars += 8;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte == '\n') {
      widest = std::max(widest, current);
      current = 0;
      ++pos, ++chars;
      continue;
    }
    if (byte == 0 && chars_before_nul == kNoNul) chars_before_nul = chars;
    if (byte < 0x80) {
      ++pos;
    } else if (const std::size_t length = two_or_three_byte_character(text, pos); length != 0) {
      pos += length;  // most of Vietnamese
    } else {
      const Utf8Char c = utf8_decode_at(text, pos);
      if (!c.valid) return TextScan{.valid = false};
      pos += c.length;
    }
    ++current, ++chars;
  }
  return TextScan{.widest = std::max(widest, current),
                  .written = chars_before_nul == kNoNul ? chars : chars_before_nul};
}

// The widest line of a text, in characters.
double text_width(std::string_view text) { return static_cast<double>(scan_text(text).widest); }

// The characters of the shortest form std::to_chars gives `value` (fixed or scientific, fixed on a tie); whole
// numbers below 10^15 are counted without writing them.
double number_width(double value) {
  if (value == std::trunc(value) && std::fabs(value) < 1e15 && value != 0) {
    auto n = static_cast<std::uint64_t>(std::fabs(value));
    std::size_t digits = 0, trailing_zeros = 0;
    for (bool leading = true; n > 0; n /= 10, ++digits) {
      if (leading && n % 10 == 0) {
        ++trailing_zeros;
      } else {
        leading = false;
      }
    }
    const std::size_t sign = value < 0 ? 1 : 0;
    const std::size_t mantissa = digits - trailing_zeros;                   // at least 1
    const std::size_t scientific = (mantissa == 1 ? 1 : mantissa + 1) + 4;  // "e+XX": exponents below 100
    return static_cast<double>(sign + std::min(digits, scientific));
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? static_cast<double>(end - buffer) : 0;
}

lxw_format* make_format(lxw_workbook* wb, const Style& style) {
  lxw_format* f = workbook_add_format(wb);
  if (style.bold) format_set_bold(f);
  if (style.italic) format_set_italic(f);
  if (style.font_size) format_set_font_size(f, *style.font_size);
  if (style.font_color) format_set_font_color(f, *style.font_color);
  if (style.fill_color) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, *style.fill_color);
  }
  if (style.thin_border) format_set_border(f, LXW_BORDER_THIN);
  switch (style.align) {
    case HAlign::General:
      break;
    case HAlign::Left:
      format_set_align(f, LXW_ALIGN_LEFT);
      break;
    case HAlign::Center:
      format_set_align(f, LXW_ALIGN_CENTER);
      break;
    case HAlign::Right:
      format_set_align(f, LXW_ALIGN_RIGHT);
      break;
  }
  switch (style.vertical) {
    case VAlign::Bottom:
      break;
    case VAlign::Center:
      format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
      break;
    case VAlign::Top:
      format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
      break;
  }
  if (style.wrap) format_set_text_wrap(f);
  if (!style.number_format.empty()) format_set_num_format(f, style.number_format.c_str());
  return f;
}

// Texts from the database or an outside file may carry bytes that are not UTF-8, which would make the whole file
// unreadable; such bytes are shown as U+FFFD instead.
const std::string& valid_text(const std::string& text, std::string& repaired) {
  if (is_valid_utf8(text)) return text;
  repaired = replace_invalid_utf8(text);
  return repaired;
}

}  // namespace

// The workbook's formats by StyleId, shared by its sheets. The writer numbers a format the first time it looks it up
// (a lookup that inserts into the workbook's own table); every format is numbered here, under the lock, as it is
// added, so that the writes of sheets filled on different threads only ever read a format.
class FormatTable {
 public:
  std::mutex mu;
  std::vector<lxw_format*> formats;  // by StyleId
  std::vector<Style> styles;         // of formats[1...]

  // Numbers `f` now. A format equal to one numbered before gets that one's number, which the writer itself would
  // look up again on every use.
  static void number(lxw_format* f) {
    const std::int32_t index = lxw_format_get_xf_index(f);
    f->xf_index = index;
  }
};

constexpr std::size_t kRowFileBuffer = std::size_t{1} << 20;
// Sizes from which a part or the archive may not fit the ZIP format's 32-bit fields (with room for the rest).
constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFFull - (std::uint64_t{64} << 20);

std::string cell_ref(std::uint32_t row, std::uint32_t col) {
  std::string letters;
  for (std::uint32_t n = col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters + std::to_string(std::uint64_t{row} + 1);
}

std::string clip_cell_text(std::string text) {
  if (text.size() <= kMaxCellChars) return text;  // never more characters than bytes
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

// ---- Sheet ----

Sheet::Sheet(lxw_worksheet* ws, std::string name, FormatTable& formats, bool constant_memory,
             std::unique_ptr<StreamedRows> stream)
    : ws_(ws),
      name_(std::move(name)),
      formats_(formats),
      constant_memory_(constant_memory),
      stream_(std::move(stream)) {
  // The writer writes a constant-memory sheet's rows to its row file through stdio, one system call per 4 KiB, and
  // copies the file into the sheet's part at save; a larger buffer makes that a few hundred times fewer calls.
  if (ws_->optimize_tmpfile) {
    row_file_buffer_ = std::make_unique<char[]>(kRowFileBuffer);
    if (std::setvbuf(ws_->optimize_tmpfile, row_file_buffer_.get(), _IOFBF, kRowFileBuffer) != 0)
      row_file_buffer_.reset();
  }
}

Sheet::~Sheet() = default;

lxw_format* Sheet::format(StyleId style) {
  if (style.index < known_formats_.size()) return known_formats_[style.index];
  std::lock_guard lock(formats_.mu);
  known_formats_ = formats_.formats;
  return known_formats_.at(style.index);
}

std::int32_t Sheet::xf(StyleId style) { return format(style)->xf_index; }

Status Sheet::stream_failed(std::uint32_t row, std::uint32_t col) const {
  return Err::failed(fmt::format("Lỗi ghi ô {} của sheet {}: {}", cell_ref(row, col), name_, stream_->error()));
}

Status Sheet::check(int error, std::uint32_t row, std::uint32_t col) const {
  switch (error) {
    case LXW_NO_ERROR:
      return {};
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
      return Err::invalid_input(fmt::format("Ô {} của sheet {}: văn bản dài hơn 32.767 ký tự, giới hạn của một ô Excel",
                                            cell_ref(row, col), name_));
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
      return Err::invalid_input(fmt::format(
          "Ô {} của sheet {} nằm ngoài giới hạn của Excel (1.048.576 dòng, 16.384 cột)", cell_ref(row, col), name_));
    default:
      return Err::failed(fmt::format("Lỗi ghi ô {} của sheet {}: {}", cell_ref(row, col), name_,
                                     lxw_strerror(static_cast<lxw_error>(error))));
  }
}

// Checks the cell against the format's limits and, in constant-memory mode, moves the sheet down to `row`.
Status Sheet::reach(std::uint32_t row, std::uint32_t col) {
  if (row >= kMaxRows || col >= kMaxColumns) return check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, row, col);
  if (!constant_memory_) return {};
  if (row < current_row_) {
    return Err::failed(
        fmt::format("Lỗi ghi ô {} của sheet {}: dòng này đã được ghi xong (sheet ghi tuần tự từ trên xuống)",
                    cell_ref(row, col), name_));
  }
  while (current_row_ < row) {
    if (pending_.empty()) {
      current_row_ = row;
      break;
    }
    if (Status s = enter_row(current_row_ + 1); !s) return s;
  }
  return {};
}

// Constant-memory mode: the sheet moves on to `row`. The lower rows of pending merged ranges get their styled blank
// cells there, and a range is registered with the writer in its last row, the only row where the writer still
// accepts it (its writes to the rows above are no-ops by then, and it writes the last row's blanks itself); a
// streamed sheet writes the last row's blanks here, as the writer would.
Status Sheet::enter_row(std::uint32_t row) {
  current_row_ = row;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (row < it->first_row || row > it->last_row) {
      ++it;
      continue;
    }
    if (row < it->last_row || stream_) {
      for (std::uint32_t c = it->first_col; c <= it->last_col; ++c) {
        if (Status s = put_blank(row, c, it->style); !s) return s;
      }
    }
    if (row < it->last_row) {
      ++it;
      continue;
    }
    if (Status s = stream_ ? add_streamed_range(*it)
                           : check(worksheet_merge_range(ws_, it->first_row, static_cast<lxw_col_t>(it->first_col),
                                                         it->last_row, static_cast<lxw_col_t>(it->last_col),
                                                         it->value.c_str(), format(it->style)),
                                   it->first_row, it->first_col);
        !s) {
      return s;
    }
    it = pending_.erase(it);
  }
  return {};
}

void Sheet::note_width(std::uint32_t col, double chars) {
  if (col >= content_widths_.size()) content_widths_.resize(col + 1, 0.0);
  double& widest = content_widths_[col];
  widest = std::max(widest, std::min(chars, kMaxColumnWidth));
}

Status Sheet::text(std::uint32_t row, std::uint32_t col, const std::string& value, StyleId style) {
  if (value.empty() && style == kPlain) return {};
  // A streamed sheet calls into the writer for no text: the locale is only needed for the writer's own rows.
  std::optional<CNumericLocale> c_locale;
  if (!stream_) c_locale.emplace();
  if (!within_current_row(row, col)) {
    if (Status s = reach(row, col); !s) return s;
  }
  TextScan scan = scan_text(value);
  std::string repaired;
  const std::string* shown = &value;
  if (!scan.valid) {  // shown with U+FFFD, as valid_text does
    repaired = replace_invalid_utf8(value);
    shown = &repaired;
    scan = scan_text(repaired);
  }
  if (Status s = put_text(row, col, *shown, scan.written, style); !s) return s;
  note_width(col, static_cast<double>(scan.widest));
  return {};
}

Status Sheet::number(std::uint32_t row, std::uint32_t col, double value, StyleId style) {
  CNumericLocale c_locale;
  if (!within_current_row(row, col)) {
    if (Status s = reach(row, col); !s) return s;
  }
  if (stream_) {
    if (!stream_->number(row, static_cast<std::uint16_t>(col), value, xf(style))) return stream_failed(row, col);
  } else if (Status s =
                 check(worksheet_write_number(ws_, row, static_cast<lxw_col_t>(col), value, format(style)), row, col);
             !s) {
    return s;
  }
  note_width(col, number_width(value));
  return {};
}

Status Sheet::date(std::uint32_t row, std::uint32_t col, std::chrono::year_month_day value, StyleId style) {
  const int year = static_cast<int>(value.year());
  if (!value.ok() || year < 1900 || year > 9999) {
    return Err::invalid_input(fmt::format(
        "Ô {} của sheet {}: ngày {:04}-{:02}-{:02} nằm ngoài khoảng Excel ghi được (năm 1900 đến 9999)",
        cell_ref(row, col), name_, year, static_cast<unsigned>(value.month()), static_cast<unsigned>(value.day())));
  }
  CNumericLocale c_locale;
  if (Status s = reach(row, col); !s) return s;
  lxw_datetime dt{year,
                  static_cast<int>(static_cast<unsigned>(value.month())),
                  static_cast<int>(static_cast<unsigned>(value.day())),
                  0,
                  0,
                  0};
  if (stream_) {
    if (!stream_->number(row, static_cast<std::uint16_t>(col), lxw_datetime_to_excel_datetime(&dt), xf(style))) {
      return stream_failed(row, col);
    }
  } else if (Status s =
                 check(worksheet_write_datetime(ws_, row, static_cast<lxw_col_t>(col), &dt, format(style)), row, col);
             !s) {
    return s;
  }
  note_width(col, 10);
  return {};
}

Status Sheet::blank(std::uint32_t row, std::uint32_t col, StyleId style) {
  CNumericLocale c_locale;
  if (Status s = reach(row, col); !s) return s;
  return put_blank(row, col, style);
}

Status Sheet::put_text(std::uint32_t row, std::uint32_t col, const std::string& text, std::size_t written_chars,
                       StyleId style) {
  if (stream_) {
    if (written_chars > kMaxCellChars) return check(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, row, col);
    return stream_->text(row, static_cast<std::uint16_t>(col), text, xf(style)) ? Status() : stream_failed(row, col);
  }
  return check(worksheet_write_string(ws_, row, static_cast<lxw_col_t>(col), text.c_str(), format(style)), row, col);
}

Status Sheet::put_blank(std::uint32_t row, std::uint32_t col, StyleId style) {
  if (stream_) {
    return stream_->blank(row, static_cast<std::uint16_t>(col), xf(style)) ? Status() : stream_failed(row, col);
  }
  return check(worksheet_write_blank(ws_, row, static_cast<lxw_col_t>(col), format(style)), row, col);
}

// A streamed sheet's range goes straight into the writer's list, which writes the sheet's merged cells after its
// rows and frees the list with the sheet: the writer's own merge would also write the range's cells into rows it
// does not hold.
Status Sheet::add_streamed_range(const PendingMerge& m) {
  auto* range = static_cast<lxw_merged_range*>(std::calloc(1, sizeof(lxw_merged_range)));
  if (range == nullptr) return check(LXW_ERROR_MEMORY_MALLOC_FAILED, m.first_row, m.first_col);
  range->first_row = m.first_row;
  range->last_row = m.last_row;
  range->first_col = static_cast<lxw_col_t>(m.first_col);
  range->last_col = static_cast<lxw_col_t>(m.last_col);
  STAILQ_INSERT_TAIL(ws_->merged_ranges, range, list_pointers);
  ++ws_->merged_range_count;
  return {};
}

Status Sheet::link(std::uint32_t row, std::uint32_t col, const std::string& target, const std::string& shown,
                   std::optional<StyleId> style) {
  if (stream_) {
    return Err::failed(
        fmt::format("Lỗi ghi ô {} của sheet {}: sheet ghi luồng không chứa được liên kết", cell_ref(row, col), name_));
  }
  CNumericLocale c_locale;
  if (Status s = reach(row, col); !s) return s;
  std::string repaired;
  const std::string& text = valid_text(shown, repaired);
  if (!style && ws_->default_url_format && ws_->default_url_format->xf_index == LXW_PROPERTY_UNSET) {
    std::lock_guard lock(formats_.mu);
    FormatTable::number(ws_->default_url_format);
  }
  if (Status s = check(worksheet_write_url_opt(ws_, row, static_cast<lxw_col_t>(col), target.c_str(),
                                               style ? format(*style) : nullptr, text.c_str(), nullptr),
                       row, col);
      !s) {
    return s;
  }
  note_width(col, text_width(text));
  return {};
}

Status Sheet::merge(std::uint32_t first_row, std::uint32_t first_col, std::uint32_t last_row, std::uint32_t last_col,
                    const std::string& value, StyleId style) {
  if (last_row < first_row || last_col < first_col || (first_row == last_row && first_col == last_col)) {
    return Err::failed(fmt::format("Lỗi gộp ô {}:{} của sheet {}: vùng không hợp lệ", cell_ref(first_row, first_col),
                                   cell_ref(last_row, last_col), name_));
  }
  if (last_row >= kMaxRows || last_col >= kMaxColumns) {
    return check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, last_row, last_col);
  }
  CNumericLocale c_locale;
  if (Status s = reach(first_row, first_col); !s) return s;
  std::string repaired;
  const std::string& text = valid_text(value, repaired);
  if (!stream_ && (!constant_memory_ || first_row == last_row)) {
    return check(worksheet_merge_range(ws_, first_row, static_cast<lxw_col_t>(first_col), last_row,
                                       static_cast<lxw_col_t>(last_col), text.c_str(), format(style)),
                 first_row, first_col);
  }
  // The first row now, as the writer's merge writes it; the rows below as the sheet reaches them (enter_row).
  if (Status s = put_text(first_row, first_col, text, scan_text(text).written, style); !s) return s;
  for (std::uint32_t c = first_col + 1; c <= last_col; ++c) {
    if (Status s = put_blank(first_row, c, style); !s) return s;
  }
  PendingMerge range{first_row, first_col, last_row, last_col, text, style};
  if (first_row == last_row) return add_streamed_range(range);
  pending_.push_back(std::move(range));
  return {};
}

Status Sheet::column_width(std::uint32_t col, double width) {
  if (col >= kMaxColumns) return check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, 0, col);
  set_widths_[col] = width;
  CNumericLocale c_locale;
  return check(worksheet_set_column(ws_, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), width, nullptr), 0,
               col);
}

Status Sheet::apply_row_look(std::uint32_t row) {
  const RowLook& look = rows_[row];
  CNumericLocale c_locale;
  if (Status s = reach(row, 0); !s) return s;
  const double height = look.height > 0 ? look.height : LXW_DEF_ROW_HEIGHT;
  if (stream_) {
    return stream_->row_look(row, height, look.style ? std::optional(xf(*look.style)) : std::nullopt)
               ? Status()
               : stream_failed(row, 0);
  }
  return check(worksheet_set_row(ws_, row, height, look.style ? format(*look.style) : nullptr), row, 0);
}

Status Sheet::row_height(std::uint32_t row, double points) {
  rows_[row].height = points;
  return apply_row_look(row);
}

Status Sheet::row_style(std::uint32_t row, StyleId style) {
  rows_[row].style = style;
  return apply_row_look(row);
}

Status Sheet::freeze_panes(std::uint32_t row, std::uint32_t col) {
  if (row >= kMaxRows || col >= kMaxColumns) return check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, row, col);
  worksheet_freeze_panes(ws_, row, static_cast<lxw_col_t>(col));
  return {};
}

// Before the workbook is written: the pending merged ranges are completed and the fitted widths set.
Status Sheet::finish() {
  CNumericLocale c_locale;
  while (!pending_.empty()) {
    std::uint32_t last = 0;
    for (const PendingMerge& m : pending_) last = std::max(last, m.last_row);
    if (Status s = reach(last, 0); !s) return s;
  }
  if (stream_) {
    if (!stream_->finish()) return stream_failed(current_row_, 0);
    // The writer writes the sheet's extent and, when it is not empty, "<sheetData></sheetData>" for the rows.
    const SheetExtent& extent = stream_->extent();
    ws_->dim_rowmin = extent.first_row;
    ws_->dim_rowmax = extent.last_row;
    ws_->dim_colmin = extent.first_col;
    ws_->dim_colmax = extent.last_col;
  }
  for (std::uint32_t col = 0; fit_ && col < content_widths_.size(); ++col) {
    const double width = content_widths_[col];
    if (width <= 0) continue;
    auto set = set_widths_.find(col);
    if (set != set_widths_.end() && set->second >= width) continue;
    if (Status s =
            check(worksheet_set_column(ws_, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), width, nullptr),
                  0, col);
        !s) {
      return s;
    }
  }
  return {};
}

// ---- Workbook ----

struct Workbook::State {
  std::filesystem::path target;
  std::filesystem::path temporary;
  std::string tmpdir;  // the workbook's own folder for the writer's temporary files and the streamed rows
  bool constant_memory = false;
  bool stream_rows = false;
  DeflateSettings sheet_deflate;
  lxw_workbook* wb = nullptr;
  FormatTable formats;
  std::vector<std::unique_ptr<Sheet>> sheets;  // added under formats.mu

  // Frees an unsaved workbook. The writer does not close the row file of a constant-memory sheet when it frees one
  // that was never written, so it is closed here.
  void discard() {
    if (!wb) return;
    for (const auto& sheet : sheets) {
      if (sheet->ws_->optimize_tmpfile) {
        std::fclose(sheet->ws_->optimize_tmpfile);
        sheet->ws_->optimize_tmpfile = nullptr;
      }
    }
    lxw_workbook_free(wb);
    wb = nullptr;
  }

  // Removes the temporary folder; the files in it have no names left by then, or are removed with it.
  void remove_tmpdir() {
    if (tmpdir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(tmpdir, ec);
    tmpdir.clear();
  }

  ~State() {
    discard();
    sheets.clear();
    remove_tmpdir();
    if (!temporary.empty()) {
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
    }
  }
};

Workbook::Workbook(std::unique_ptr<State> state) : state_(std::move(state)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Result<Workbook> Workbook::create(const std::filesystem::path& target, WorkbookOptions options) {
  // Sheets are filled and deflated on threads of their own, each allocating from an arena of its own: after one large
  // export some 40 MiB stayed resident into the next, until the thresholds were fixed (at 4 MiB, above the deflate
  // pieces).
  (void)fix_allocator_thresholds();
  static const bool parallel_save = [] {
    const bool bound = zip_parts_in_parallel();
    if (!bound)
      log_line("workbook", "minizip's calls do not reach zip_parts.cpp: workbooks are compressed on one thread");
    return bound;
  }();
  auto state = std::make_unique<State>();
  state->target = target;
  state->constant_memory = options.constant_memory;
  const std::filesystem::path temporary = temporary_path_beside(target);
  // The writer only creates its file when the workbook is closed, and then says no more than that it failed; trying
  // the name now reports the system's reason before any work is done.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return Err::failed(fmt::format("Không tạo được file Excel {}: {}", target.string(), errno_text(errno)));
  }
  ::close(fd);
  state->temporary = temporary;
  // The writer's temporary files and the streamed rows go into a folder of the workbook's own beside the target
  // (the same disk, and readable by this user only).
  std::string tmpdir = (temporary.parent_path() / (temporary.filename().string() + ".parts-XXXXXX")).string();
  if (::mkdtemp(tmpdir.data()) == nullptr) {
    return Err::failed(
        fmt::format("Không tạo được thư mục tạm cho file Excel {}: {}", target.string(), errno_text(errno)));
  }
  state->tmpdir = tmpdir;
  state->stream_rows = options.constant_memory && options.stream_rows && parallel_save;
  state->sheet_deflate = DeflateSettings{.level = kWorkbookPartLevel,
                                         .piece_bytes = options.sheet_deflate_piece_bytes,
                                         .threads = options.sheet_deflate_threads};
  lxw_workbook_options lxw_options{};
  lxw_options.constant_memory = options.constant_memory ? LXW_TRUE : LXW_FALSE;
  lxw_options.tmpdir = state->tmpdir.data();
  state->wb = workbook_new_opt(temporary.c_str(), &lxw_options);
  if (!state->wb)
    return Err::failed(
        fmt::format("Không tạo được file Excel {}: {}", target.string(), lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)));
  // kPlain: a format without settings is the writer's own default format, whose index is 0. The writer remembers
  // the index only of the formats it registered itself and would look this one up again for every cell.
  lxw_format* plain = workbook_add_format(state->wb);
  plain->xf_index = 0;
  state->formats.formats.push_back(plain);
  return Workbook(std::move(state));
}

StyleId Workbook::add_style(const Style& style) {
  if (style == Style()) return kPlain;
  FormatTable& table = state_->formats;
  std::lock_guard lock(table.mu);
  for (std::size_t i = 0; i < table.styles.size(); ++i) {
    if (table.styles[i] == style) return StyleId{static_cast<std::uint32_t>(i + 1)};
  }
  lxw_format* f = make_format(state_->wb, style);
  FormatTable::number(f);
  table.styles.push_back(style);
  table.formats.push_back(f);
  return StyleId{static_cast<std::uint32_t>(table.formats.size() - 1)};
}

Result<Sheet*> Workbook::add_sheet(const std::string& name) {
  std::lock_guard lock(state_->formats.mu);
  if (!state_->wb) return Err::failed("Workbook đã được lưu, không ghi thêm được");
  if (name.empty()) return Err::invalid_input("Tên sheet không được để trống");
  if (lxw_error e = workbook_validate_sheet_name(state_->wb, name.c_str()); e != LXW_NO_ERROR) {
    return Err::invalid_input(sheet_name_error(e, name));
  }
  std::unique_ptr<StreamedRows> stream;
  if (state_->stream_rows) {
    auto created = StreamedRows::create(state_->tmpdir, state_->sheet_deflate);
    if (!created) return Err::failed(fmt::format("Không tạo được sheet {}: {}", name, created.error()));
    stream = std::move(*created);
  }
  lxw_worksheet* ws = workbook_add_worksheet(state_->wb, name.c_str());
  if (!ws) return Err::failed(sheet_name_error(LXW_ERROR_MEMORY_MALLOC_FAILED, name));
  state_->sheets.push_back(
      std::unique_ptr<Sheet>(new Sheet(ws, name, state_->formats, state_->constant_memory, std::move(stream))));
  return state_->sheets.back().get();
}

std::size_t Workbook::sheet_count() const {
  std::lock_guard lock(state_->formats.mu);
  return state_->sheets.size();
}

const std::filesystem::path& Workbook::target() const { return state_->target; }

Status Workbook::save(bool replace) {
  State& st = *state_;
  Status outcome = save_file(st, replace);
  for (const auto& sheet : st.sheets) sheet->stream_.reset();
  st.remove_tmpdir();
  if (!outcome.ok() && !st.temporary.empty()) {
    std::error_code ec;
    std::filesystem::remove(st.temporary, ec);
  }
  st.temporary.clear();
  return outcome;
}

Status Workbook::save_file(State& st, bool replace) {
  if (!st.wb) return Err::failed("Workbook đã được lưu, không ghi thêm được");
  for (const auto& sheet : st.sheets) {
    if (Status s = sheet->finish(); !s) {
      st.discard();
      return s.err();
    }
  }
  // Streamed rows go into their sheets' parts as they are; a part or an archive that may pass 4 GB needs ZIP64,
  // which other files do without (so they stay as the writer makes them).
  std::vector<SplicedPart> spliced;
  std::uint64_t compressed = 0;
  bool large = false;
  for (std::size_t i = 0; i < st.sheets.size(); ++i) {
    const StreamedRows* stream = st.sheets[i]->stream_.get();
    if (!stream) continue;
    spliced.push_back(SplicedPart{fmt::format("xl/worksheets/sheet{}.xml", i + 1), &stream->rows()});
    compressed += stream->rows().compressed_bytes;
    large = large || stream->rows().input_bytes >= kZip64Threshold;
  }
  if (large || compressed >= kZip64Threshold) st.wb->options.use_zip64 = LXW_TRUE;
  lxw_error closed;
  {
    SplicedParts splicing(std::move(spliced));
    CNumericLocale c_locale;
    errno = 0;
    closed = workbook_close(st.wb);  // writes the file and frees the workbook, whatever happens
  }
  const int close_errno = errno;
  if (closed != LXW_NO_ERROR) zip_parts_forget_this_thread();
  st.wb = nullptr;
  if (closed != LXW_NO_ERROR) {
    const std::string reason =
        (closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_CREATING_TMPFILE) && close_errno != 0
            ? errno_text(close_errno)
            : std::string(lxw_strerror(closed));
    return Err::failed(fmt::format("Không ghi được file Excel {}: {}", st.target.string(), reason));
  }
  if (held_by_another_program(st.target)) {
    return Err::locked(fmt::format("File đang được chương trình khác mở: {}", st.target.string()));
  }
  if (Status s = commit_temporary_file(st.temporary, st.target, replace); !s) {
    std::error_code ec;
    if (!replace && std::filesystem::exists(st.target, ec)) {
      return Err::already_exists(fmt::format("Đã có file cùng tên: {}", st.target.string()));
    }
    return Err::failed(fmt::format("Không ghi được file Excel {}: {}", st.target.string(), s.error()));
  }
  return {};
}

Status fill_sheets_concurrently(const std::vector<std::function<Status()>>& jobs) {
  struct Outcome {
    Status status;
    std::exception_ptr thrown;
  };
  std::vector<Outcome> outcomes(jobs.size());
  const auto run = [&](std::size_t i) {
    try {
      outcomes[i].status = jobs[i]();
    } catch (...) {
      outcomes[i].thrown = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(jobs.size());
  for (std::size_t i = 1; i < jobs.size(); ++i) {
    // Without a thread to be had, the job runs here instead.
    try {
      threads.push_back(start_thread("sokara-sheet", [&run, i] { run(i); }));
    } catch (const std::system_error&) {
      run(i);
    }
  }
  if (!jobs.empty()) run(0);
  for (std::thread& t : threads) t.join();
  for (Outcome& outcome : outcomes) {
    if (outcome.thrown) std::rethrow_exception(outcome.thrown);
    if (!outcome.status) return outcome.status;
  }
  return {};
}

bool held_by_another_program(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path lock_file = path.parent_path() / (".~lock." + path.filename().string() + "#");
  if (std::filesystem::exists(lock_file, ec)) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

}  // namespace sokara::workbook

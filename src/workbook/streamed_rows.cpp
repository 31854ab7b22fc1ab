/*
 * Turns cells given row by row into the XML of a sheet's rows and deflates it into a temporary
 * file along the way, so the whole sheet is never held as text. Every cell call passes through
 * enter(), which writes out the previous row when the row changes, then renders its cell into
 * cells_xml_ and notes its place in cells_. flush_row() wraps those cells in the row's tag, and
 * emit() gathers the XML for ParallelDeflate, whose sink writes the file. A failure stays in
 * error_ and makes later calls return false. finish() sends what is still held and records the CRC
 * and length.
 */
#include "workbook/streamed_rows.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/byte_words.h"
#include "core/fs.h"
#include "workbook/parallel_deflate.h"

namespace sokara::workbook {

namespace {

constexpr double kDefaultRowHeight = 15;
constexpr std::size_t kOutBytes = std::size_t{64} << 10;

// The bytes the writer changes in a text: the XML specials and the control characters XML cannot hold (all below
// 0x20 but tab and line feed), which it writes as "_xHHHH_".
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 0x20; ++c) escaped[static_cast<std::size_t>(c)] = c != '\t' && c != '\n';
  escaped['&'] = escaped['<'] = escaped['>'] = true;
  return escaped;
}();

// Whether any of eight bytes may need escaping: one below 0x20 (tab and line feed too), '&', '<' or '>'.
constexpr bool may_escape(std::uint64_t word) {
  return byte_words::any_below(word, 0x20) || byte_words::any_equal(word, '&') || byte_words::any_equal(word, '<') ||
         byte_words::any_equal(word, '>');
}

// Unchanged runs are copied whole: `from` is the first byte not yet copied, so "a<b" appends "a",
// then "&lt;", then "b" after the loop. Eight bytes with nothing to escape are skipped at once (7
// here and 1 by the loop); otherwise only the byte at i is looked at, and the next eight are
// tested from i + 1.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.size() - i >= 8) {
      if (!may_escape(byte_words::load(text.data() + i))) {
        i += 7;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!kEscaped[byte]) continue;
    out.append(text, from, i - from);
    from = i + 1;
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default: {
        constexpr char kHex[] = "0123456789ABCDEF";
        const char code[7] = {'_', 'x', '0', '0', kHex[byte >> 4], kHex[byte & 15], '_'};
        out.append(code, sizeof code);
      }
    }
  }
  out.append(text, from, text.size() - from);
}

// A number as the writer prints it ("%.16G"), with whole numbers below 10^16 written without printf (the same
// digits). printf follows the thread's numeric locale, which the sheet sets to C around every write.
void append_number(std::string& out, double value) {
  char buffer[40];
  // The tests keep the cast within int64: NaN fails the first and infinity the second. Negative
  // zero is left to printf because the cast would lose its sign.
  if (value == std::trunc(value) && std::fabs(value) < 1e16 && !(value == 0 && std::signbit(value))) {
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    out.append(buffer, end);
    return;
  }
  const int n = std::snprintf(buffer, sizeof buffer, "%.16G", value);
  if (n > 0) out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Any failure of the first open leads to the named file, so `err` describes the second attempt and
// means something only when the result is negative. mkostemp puts the real name into `name`, which
// unlink needs, and errno is saved before unlink can change it.
int open_unnamed_file(const std::filesystem::path& folder, int& err) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string name = (folder / "rows-XXXXXX").string();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  err = errno;
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

Result<std::unique_ptr<StreamedRows>> StreamedRows::create(const std::filesystem::path& folder,
                                                           DeflateSettings deflate) {
  int err = 0;
  const int fd = open_unnamed_file(folder, err);
  if (fd < 0) return Err::failed(fmt::format("Không tạo được file tạm cho sheet: {}", errno_text(err)));
  return std::unique_ptr<StreamedRows>(new StreamedRows(fd, deflate));
}

StreamedRows::StreamedRows(int fd, DeflateSettings deflate) {
  rows_.fd = fd;
  // Overrides whatever the caller set: the rows end on a sync flush, so more deflate blocks can
  // follow them in the same entry.
  deflate.final_block = false;
  // Runs on the thread that calls write() or finish(), so rows_ and error_ need no lock. It
  // captures `this`, so the object must stay at its address. A short write carries on with the
  // remaining bytes; a write of 0 sets no errno and is reported as a full disk.
  deflate_ = std::make_unique<ParallelDeflate>(deflate, [this](std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(rows_.fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = fmt::format("Không ghi được file tạm của sheet: {}", errno_text(n < 0 ? errno : ENOSPC));
        return false;
      }
      rows_.compressed_bytes += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  });
}

StreamedRows::~StreamedRows() {
  deflate_.reset();  // its threads end before the file goes
  if (rows_.fd >= 0) ::close(rows_.fd);
}

// True may only mean that the XML was buffered, so a disk error can surface rows later. The
// general message is set only when the sink has not already left a more exact one.
bool StreamedRows::emit(std::string_view xml) {
  out_ += xml;
  if (out_.size() < kOutBytes) return true;
  const bool written = deflate_->write(out_.data(), out_.size());
  out_.clear();
  if (!written && error_.empty()) error_ = "Không nén được các dòng của sheet";
  return written;
}

// Makes `row` the open row, flushing the one before. Rows reach the file in the order they are
// entered and a flushed row cannot be reopened, so a row's cells must come together. Calling this
// after finish() sets error_, which also makes a repeated finish() return false.
bool StreamedRows::enter(std::uint32_t row) {
  if (!error_.empty() || finished_) {
    if (error_.empty()) error_ = "Sheet đã ghi xong, không ghi thêm được";
    return false;
  }
  if (row_open_ && row == row_) return true;
  if (row_open_ && !flush_row()) return false;
  row_open_ = true;
  row_ = row;
  row_number_size_ = static_cast<std::size_t>(
      std::to_chars(row_number_, row_number_ + sizeof row_number_, std::uint64_t{row} + 1).ptr - row_number_);
  has_look_ = false;
  height_ = kDefaultRowHeight;
  row_xf_.reset();
  cells_xml_.clear();
  cells_.clear();
  in_order_ = true;
  return true;
}

void StreamedRows::count_cell(std::uint32_t row, std::uint16_t col) {
  extent_.first_row = std::min(extent_.first_row, row);
  extent_.last_row = std::max(extent_.last_row, row);
  extent_.first_col = std::min(extent_.first_col, col);
  extent_.last_col = std::max(extent_.last_col, col);
}

// Opens a cell whose size cell_end() fills in once its content is appended. Cells are kept as
// offsets because cells_xml_ may reallocate as it grows. A column equal to the last one also
// clears in_order_, since a rewritten cell needs the replacing pass in flush_row().
void StreamedRows::cell_start(std::uint16_t col, std::int32_t xf, std::string_view tail) {
  if (!cells_.empty() && col <= cells_.back().col) in_order_ = false;
  cells_.push_back(Cell{col, cells_xml_.size(), 0});
  while (column_letters_.size() <= col) {
    std::string letters;
    // Letters count from 1 with no zero digit, hence the n - 1: column 27 gives n = 28, first 'B'
    // (27 % 26 = 1), then n = 1 gives 'A', so "AB". Each column's prefix is made once and reused
    // by later rows.
    for (std::uint32_t n = static_cast<std::uint32_t>(column_letters_.size()) + 1; n > 0; n = (n - 1) / 26) {
      letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    }
    column_letters_.push_back("<c r=\"" + letters);
  }
  // The cell's start tag is put together here and added at once: the column's "<c r=\"AB", the row's number, the
  // format and the cell's own `tail`.
  char tag[96];
  // `put` checks no bounds. The longest tag now is 59 bytes: 10 for the prefix with four letters,
  // 10 row digits, a quote, 16 for the format and 22 for text()'s tail. A longer tail must still
  // fit in `tag`.
  char* at = tag;
  const auto put = [&at](std::string_view part) {
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  };
  put(column_letters_[col]);
  put(std::string_view(row_number_, row_number_size_));
  *at++ = '"';
  if (xf != 0) {
    put(" s=\"");
    at = std::to_chars(at, tag + sizeof tag, xf).ptr;
    *at++ = '"';
  }
  put(tail);
  cells_xml_.append(tag, static_cast<std::size_t>(at - tag));
}

void StreamedRows::cell_end() { cells_.back().size = cells_xml_.size() - cells_.back().at; }

bool StreamedRows::text(std::uint32_t row, std::uint16_t col, std::string_view value, std::int32_t xf) {
  value = value.substr(0, value.find('\0'));
  if (value.empty()) return blank(row, col, xf);
  if (!enter(row)) return false;
  count_cell(row, col);
  cell_start(col, xf, " t=\"inlineStr\"><is><t>");
  const std::size_t text_at = cells_xml_.size();
  // The '>' that closes "<t>", where the attribute is inserted. That has to happen before the
  // closing tags are appended, while back() is still the text's last character. Only this last
  // cell shifts, so the offsets of earlier cells hold.
  const std::size_t tag_end = text_at - 1;
  append_escaped(cells_xml_, value);
  // Leading or trailing white space is kept by saying so (tested on the escaped text, as the writer does).
  if (is_space(cells_xml_[text_at]) || is_space(cells_xml_.back()))
    cells_xml_.insert(tag_end, " xml:space=\"preserve\"");
  cells_xml_ += "</t></is></c>";
  cell_end();
  return true;
}

bool StreamedRows::number(std::uint32_t row, std::uint16_t col, double value, std::int32_t xf) {
  if (!enter(row)) return false;
  count_cell(row, col);
  cell_start(col, xf, "><v>");
  append_number(cells_xml_, value);
  cells_xml_ += "</v></c>";
  cell_end();
  return true;
}

bool StreamedRows::blank(std::uint32_t row, std::uint16_t col, std::int32_t xf) {
  if (!enter(row)) return false;
  count_cell(row, col);
  cell_start(col, xf, "/>");
  cell_end();
  return true;
}

bool StreamedRows::row_look(std::uint32_t row, double height, std::optional<std::int32_t> xf) {
  if (!enter(row)) return false;
  // A row with only a look still counts towards the extent. It borrows the first column known so
  // far so as not to widen the columns; before any cell has been counted it takes column 0.
  const std::uint16_t col = extent_.first_col != SheetExtent::kNoColumn ? extent_.first_col : 0;
  count_cell(row, col);
  has_look_ = true;
  height_ = height;
  row_xf_ = xf;
  return true;
}

bool StreamedRows::flush_row() {
  row_open_ = false;
  if (cells_.empty() && !has_look_) return true;
  std::string start = "<row r=\"";
  char number[40];
  const auto [end, ec] = std::to_chars(number, number + sizeof number, std::uint64_t{row_} + 1);
  start.append(number, end);
  start += '"';
  // Format 0 gets no s attribute, yet customFormat is still written below for it; only an absent
  // format leaves out both.
  if (row_xf_ && *row_xf_ != 0) {
    const auto [xf_end, xf_ec] = std::to_chars(number, number + sizeof number, *row_xf_);
    start += " s=\"";
    start.append(number, xf_end);
    start += '"';
  }
  if (row_xf_) start += " customFormat=\"1\"";
  if (height_ != kDefaultRowHeight) {
    start += " ht=\"";
    append_number(start, height_);
    start += "\" customHeight=\"1\"";
  }
  if (cells_.empty()) {
    start += "/>";
    return emit(start);
  }
  start += '>';
  if (!emit(start)) return false;
  if (in_order_) {
    if (!emit(cells_xml_)) return false;
  } else {
    // The writer keeps a row's cells by column, the last write of a cell replacing the ones before.
    std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) { return a.col < b.col; });
    // The sort is stable, so equal columns stay in the order written and skipping all but the last
    // of a run keeps the latest. Cells written to columns 2, 0, 2 sort as 0, 2, 2, and the first 2
    // is dropped.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (i + 1 < cells_.size() && cells_[i + 1].col == cells_[i].col) continue;
      if (!emit(std::string_view(cells_xml_).substr(cells_[i].at, cells_[i].size))) return false;
    }
  }
  return emit("</row>");
}

// Once it has succeeded, a repeated call returns true without doing anything, unless a later write
// has set error_. The file stays open until the destructor, so rows_.fd remains usable after this.
bool StreamedRows::finish() {
  if (finished_) return error_.empty();
  if (!error_.empty()) return false;
  if (row_open_ && !flush_row()) return false;
  finished_ = true;
  // The remainder is sent directly, as emit() would hold back anything under kOutBytes. The
  // compressor's finish() may still call the sink, so error_ can already be set when `ok` is
  // false.
  bool ok = out_.empty() || deflate_->write(out_.data(), out_.size());
  out_ = std::string();
  ok = ok && deflate_->finish();
  if (!ok) {
    if (error_.empty()) error_ = "Không nén được các dòng của sheet";
    return false;
  }
  // Both values cover all of the input only after the compressor's finish() has succeeded, and
  // must be read before the reset destroys it.
  rows_.crc = deflate_->crc();
  rows_.input_bytes = deflate_->input_bytes();
  deflate_.reset();
  return true;
}

}  // namespace sokara::workbook

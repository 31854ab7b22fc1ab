#include "banking/statement_records.h"

#include <csv.h>

#include <algorithm>
#include <utility>

#include "core/utf8.h"

namespace sokara::banking {

// libcsv's parser and what its callbacks have gathered: the record being read and those read but not yet taken.
struct StatementRecords::Parser {
  csv_parser csv{};
  StatementRecord current;
  std::deque<StatementRecord> ready;
  size_t line = 0;      // the line being fed
  size_t fed = 0;       // bytes of the record being read fed so far
  bool fresh = true;    // no record begun: the next line fed starts one
  bool failed = false;  // libcsv could not go on (out of memory)

  Parser() { start(); }
  ~Parser() { csv_free(&csv); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void start() {
    // Every line end outside quotes is reported, blank lines too: a record then never runs on past a line end
    // without a quote holding it open.
    if (csv_init(&csv, CSV_REPALL_NL) != 0) failed = true;
  }

  // Drops what libcsv holds of the record being read, and begins anew with `separator`.
  void restart(char separator) {
    csv_free(&csv);
    csv = csv_parser{};
    start();
    csv_set_delim(&csv, static_cast<unsigned char>(separator));
    current = StatementRecord{};
    fresh = true;
    fed = 0;
  }

  static void on_field(void* data, size_t size, void* self) {
    auto& p = *static_cast<Parser*>(self);
    std::string_view field = data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
    field = trim_unicode_space(field);
    p.current.fields.emplace_back(field);
    p.current.bytes += field.size();
  }

  static void on_record_end(int, void* self) {
    auto& p = *static_cast<Parser*>(self);
    p.fresh = true;
    p.fed = 0;
    if (p.current.fields.empty()) return;  // a blank line, or the line feed after a carriage return
    p.current.last_line = p.line;
    p.current.bytes += p.current.fields.size() - 1;  // the separators between them
    p.ready.push_back(std::move(p.current));
    // A record after a lone carriage return starts on this same line.
    p.current = StatementRecord{};
    p.current.first_line = p.line;
  }

  void feed(std::string_view piece, size_t number) {
    line = number;
    if (fresh) {
      current.first_line = number;
      fresh = false;
    }
    fed += piece.size();
    if (csv_parse(&csv, piece.data(), piece.size(), &on_field, &on_record_end, this) != piece.size()) failed = true;
  }

  void finish() {
    if (csv_fini(&csv, &on_field, &on_record_end, this) != 0) failed = true;
  }
};

StatementRecords::StatementRecords(std::string_view text, size_t max_record_bytes)
    : text_(text), max_record_bytes_(max_record_bytes), parser_(std::make_unique<Parser>()) {}

StatementRecords::~StatementRecords() = default;

std::string_view StatementRecords::rest() const {
  size_t start = pos_;
  while (start < text_.size()) {
    const size_t end = std::min(text_.find('\n', start), text_.size());
    if (!trim_unicode_space(text_.substr(start, end - start)).empty()) return text_.substr(start);
    start = end + 1;
  }
  return {};
}

std::optional<StatementRecord> StatementRecords::next(char separator) {
  Parser& p = *parser_;
  if (p.ready.empty() && p.fresh) csv_set_delim(&p.csv, static_cast<unsigned char>(separator));
  while (p.ready.empty() && !p.failed && pos_ < text_.size()) {
    const size_t end = text_.find('\n', pos_);
    const size_t stop = end == std::string_view::npos ? text_.size() : end + 1;
    if (line_start_) ++line_;
    // A long line goes in by pieces, so that a record past the limit is dropped before libcsv holds all of it.
    const size_t piece = std::min(stop - pos_, max_record_bytes_ + 1);
    if (p.fresh) record_begin_ = pos_;
    p.feed(text_.substr(pos_, piece), line_);
    pos_ += piece;
    line_start_ = pos_ == stop;
    if (p.ready.empty() && !p.fresh && p.fed > max_record_bytes_) {
      // Too long to be a record of a statement: its lines are passed over to the end of the one being read, and
      // reading starts again after them, with nothing of it kept but where it stood and how long it was.
      size_t line_end = stop;
      if (line_end > record_begin_ && text_[line_end - 1] == '\n') --line_end;
      if (line_end > record_begin_ && text_[line_end - 1] == '\r') --line_end;
      StatementRecord dropped;
      dropped.first_line = p.current.first_line;
      dropped.last_line = line_;
      dropped.bytes = line_end - record_begin_;
      dropped.too_long = true;
      pos_ = stop;
      line_start_ = true;
      p.restart(separator);
      p.ready.push_back(std::move(dropped));
    }
  }
  if (p.ready.empty() && !finished_ && pos_ >= text_.size()) {
    finished_ = true;
    p.finish();
  }
  if (p.ready.empty()) return std::nullopt;
  StatementRecord record = std::move(p.ready.front());
  p.ready.pop_front();
  return record;
}

bool StatementRecords::failed() const { return parser_->failed; }

std::vector<std::string> split_statement_line(std::string_view line, char separator) {
  StatementRecords records(line);
  std::vector<std::string> fields;
  while (auto record = records.next(separator)) {
    // A line holds one record; a carriage return inside it (never a line end here) joins what follows.
    for (std::string& field : record->fields) fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace sokara::banking

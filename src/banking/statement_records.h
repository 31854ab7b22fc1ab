// The records of a statement's text as RFC 4180 reads them (Debian's libcsv): fields split at one separator outside
// double quotes, where a quoted field may hold the separator, doubled quotes and line breaks; each record with the
// lines of the text it took, so that a reply can name them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sokara::banking {

// One record: its fields, each trimmed of white space (a quoted field loses its quotes, a doubled quote inside it
// stands for one), and the lines it spans, counted from 1 at line feeds.
struct StatementRecord {
  std::vector<std::string> fields;
  size_t first_line = 0;
  size_t last_line = 0;   // past first_line when a quoted field holds a line break
  size_t bytes = 0;       // its length: its fields and the separators between them
  bool too_long = false;  // longer than the reader's limit: `fields` is empty and `bytes` its length in the text
};

// The records of a text, read one at a time: the separator of each is chosen by the caller before it is read.
// Blank lines are no records. A quote opened and never closed takes the rest of the text into its field, up to
// `max_record_bytes`: a record that grows past it is given as too long, with the lines up to the end of the one it
// had reached, and reading starts again on the next line (so a 15 MiB line costs no more than the limit).
class StatementRecords {
 public:
  explicit StatementRecords(std::string_view text, size_t max_record_bytes = SIZE_MAX - 1);
  ~StatementRecords();
  StatementRecords(const StatementRecords&) = delete;
  StatementRecords& operator=(const StatementRecords&) = delete;

  // The text from the line on which the next record starts (blank lines passed over) to the end; empty at the end.
  std::string_view rest() const;
  // The next record, its fields split at `separator`; none at the end of the text.
  std::optional<StatementRecord> next(char separator);
  // Whether libcsv stopped before the end (it ran out of memory): the records read are not all of the text.
  bool failed() const;

  struct Parser;

 private:
  std::string_view text_;
  size_t pos_ = 0;  // where the next line to feed starts
  size_t max_record_bytes_;
  size_t line_ = 0;          // the number of the line being fed
  bool line_start_ = true;   // the next piece fed starts a line
  size_t record_begin_ = 0;  // where the record being read starts in the text
  bool finished_ = false;
  std::unique_ptr<Parser> parser_;
};

// The fields of one line read as a record on its own with `separator` (an open quote runs to the line's end).
std::vector<std::string> split_statement_line(std::string_view line, char separator);

}  // namespace sokara::banking

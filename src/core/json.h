// The one JSON reader and writer of the back end.
//
// `Json` keeps object keys sorted by byte order (free objects a command builds); `OrderedJson` keeps the order in
// which keys were inserted (records whose field order is fixed). Both are written compact, with non-finite numbers
// as null, invalid UTF-8 replaced by U+FFFD, and whole floating-point values keeping ".0" (1500000.0).
//
// Every text from outside (replies of outside services, files, the call envelope, child-process lines) is read with
// parse_json, which bounds its size and nesting; so the writer, whose recursion follows the nesting, only ever
// meets values a few levels deeper than that bound, and it refuses deeper ones rather than exhaust the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sokara {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Default bounds of a text read from outside.
inline constexpr std::size_t kMaxJsonDepth = 512;
inline constexpr std::size_t kMaxJsonBytes = std::size_t{64} << 20;
// Deepest value the writer writes: room for read values wrapped in replies and records.
inline constexpr std::size_t kMaxJsonWriteDepth = 2 * kMaxJsonDepth;

// Compact text of a free JSON value: object keys in ascending byte order at every depth. Never throws; a value
// nested deeper than kMaxJsonWriteDepth is written as null (and logged).
std::string write_json(const Json& value);

// Compact text of a record value: object keys in insertion order. Never throws; too deep: as above.
std::string write_json(const OrderedJson& value);

// The same compact text appended to `out`, for replies that wrap a large value in a few bytes of their own.
void append_json(std::string& out, const Json& value);
void append_json(std::string& out, const OrderedJson& value);

// The compact writer's own pieces, for a writer that writes the same text straight from values that are not trees
// (records::append_record_json): each appends exactly what write_json writes for the equal tree.
//
// A text as a JSON string: escaped, invalid UTF-8 replaced by U+FFFD.
void append_json_text(std::string& out, std::string_view text);
// An integer; a floating-point number (whole values keep ".0", non-finite ones are null).
void append_json_integer(std::string& out, std::int64_t n);
void append_json_integer(std::string& out, std::uint64_t n);
void append_json_number(std::string& out, double x);
// `value` as the member of an enclosing value at `depth` levels (0: `value` is the whole value). False when a level
// of it would lie deeper than kMaxJsonWriteDepth: what it appended is then incomplete, and the whole value must be
// replaced with write_too_deep_as_null.
bool append_json_at(std::string& out, const Json& value, std::size_t depth);
bool append_json_at(std::string& out, const OrderedJson& value, std::size_t depth);
// What the writer does with a value too deep to write: drops what was appended since `start`, writes null, logs.
void write_too_deep_as_null(std::string& out, std::size_t start);

// Pretty text of a free JSON value for files people may read: two blanks of indentation per level, one member per
// line as `"key": value`, empty arrays and objects on one line, no final newline; keys in ascending byte order.
std::string write_json_pretty(const Json& value);

// A free JSON value re-ordered for embedding in a record: every object's keys in ascending byte order. A value
// nested deeper than kMaxJsonWriteDepth becomes null (and is logged).
OrderedJson sorted_json(const Json& value);

// True when `value` has more than `max_depth` levels of arrays and objects ([] is one level, a scalar none).
// Looks at most `max_depth` + 1 levels down.
bool json_deeper_than(const Json& value, std::size_t max_depth);
bool json_deeper_than(const OrderedJson& value, std::size_t max_depth);

// The text under `key` when `value` is an object holding a JSON text there; null for anything else (a missing
// member, another kind of value, `value` not an object).
const std::string* json_text_member(const Json& value, std::string_view key);

// The value as a signed 64-bit integer when it is a JSON integer within that range; none for anything else (a
// fraction, a larger integer, a text, null).
std::optional<std::int64_t> json_int64(const Json& value);

// Why parse_json refused a text, for readers that answer each case in their own words.
enum class JsonFault { none, too_large, too_deep, invalid };

// How parse_json reads one text.
struct JsonReadOptions {
  std::size_t max_depth = kMaxJsonDepth;  // levels of arrays and objects
  std::size_t max_bytes = kMaxJsonBytes;
  // Sees every parse event, as nlohmann's parser callback does (for example to note repeated keys); empty: none.
  Json::parser_callback_t on_event = nullptr;
  // When set, receives why the text was refused (none on success).
  JsonFault* fault = nullptr;
  // When set, receives the member names from the root down to the first key that stands twice in one object, that
  // key last (array levels add no name); left empty when no key repeats. The value keeps the last of the two.
  std::vector<std::string>* repeated_key_path = nullptr;
};

// Reads `text` as one JSON value. On failure returns false, leaves `out` null and puts a Vietnamese description
// in `error`: too large, nested too deep (with the byte where the limit was crossed), or not valid JSON (with the
// parser's own account of where, cut to a couple of kilobytes).
bool parse_json(std::string_view text, Json& out, std::string* error = nullptr, const JsonReadOptions& options = {});

}  // namespace sokara

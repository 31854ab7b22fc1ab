// The one JSON writer of the back end.
//
// `Json` keeps object keys sorted by byte order (free objects a command builds); `OrderedJson` keeps the order in
// which keys were inserted (records whose field order is fixed). Both are written compact, with non-finite numbers
// as null, invalid UTF-8 replaced by U+FFFD, and whole floating-point values keeping ".0" (1500000.0).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace sokara {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Compact text of a free JSON value: object keys in ascending byte order at every depth. Never throws.
std::string write_json(const Json& value);

// Compact text of a record value: object keys in insertion order. Never throws.
std::string write_json(const OrderedJson& value);

// Pretty text of a free JSON value for files people may read: two blanks of indentation per level, one member per
// line as `"key": value`, empty arrays and objects on one line, no final newline; keys in ascending byte order.
std::string write_json_pretty(const Json& value);

// A free JSON value re-ordered for embedding in a record: every object's keys in ascending byte order.
OrderedJson sorted_json(const Json& value);

// Parses text as JSON; the error is the parser's description. With `max_depth` above 0, arrays and objects nested
// deeper than that fail with a Vietnamese text naming the limit (outside files are read with a limit).
bool parse_json(std::string_view text, Json& out, std::string* error = nullptr, int max_depth = 0);

}  // namespace sokara

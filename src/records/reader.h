// The one reader of argument values and argument records, with the exact rejection details of the front-end
// contract ("missing field `k`", "invalid type: integer `5`, expected a string", "invalid length 2, ...").
#pragma once

#include <string>

#include "core/json.h"
#include "core/result.h"
#include "records/schema.h"

namespace sokara::records {

// Reads `value` as `type`, a command's argument or anything nested in one alike. Success gives the normalised
// value: numbers of kind Number become floating point, integers stay integers, records become objects in
// declaration order holding every field (absent optionals as null, defaults filled in), lists and JSON values are
// copied. A date (`date()`) must be a real calendar day written "YYYY-MM-DD" at every depth, so that no command
// starts on a date it cannot use; `date_text()` leaves the text to its command. A tax code must have its form
// (tax_code_problem), a bounded text (`name_text()`, ...) at most its characters. Failure gives the detail text
// without any prefix.
Result<OrderedJson> read_value(const Json& value, const TypeShape& type);

// read_value for a command's argument: a text whose type has no bound of its own (plain `text()`, `date_text()`,
// `datetime()`) is held to kDescriptionChars at every depth, so no command stores, or works on, a text longer than
// its declaration allows. Every argument of every command is read here (the dispatcher). A refusal's kind says who
// reads its detail: InvalidInput for a reason worded for the user (a date that is no day, a text too long, a tax code
// of another form), Failed for a value of the wrong shape, in the reader's fixed words for the developer.
Result<OrderedJson> read_argument(const Json& value, const TypeShape& type);

// The refusal detail of a text longer than `max_chars` characters: "Trường `{key}` dài hơn {max} ký tự cho phép"
// inside a record, "văn bản dài hơn {max} ký tự cho phép" at the top (`key` empty).
std::string too_long_text(std::size_t max_chars, const std::string& key);

// The rejection detail of a date that is not a calendar day "YYYY-MM-DD": of a top-level argument (the
// dispatcher's prefix names it), and of the field `key` inside a record.
std::string invalid_date_text(const std::string& text);
std::string invalid_date_text(const std::string& text, const std::string& key);

// The rejection detail of a period key that is_period_key refuses: a text of none of its forms, or a period of a year
// the books do not keep; `key` names the field inside a record (empty at the top, where the dispatcher's prefix names
// the argument).
std::string invalid_period_text(const std::string& text, const std::string& key);

// How a value is named in "invalid type: {found}, ...": "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_found(const Json& value);

// How a type is named in "..., expected {wanted}": "a string", "i64", "u32", "f64", "struct R", ...
std::string describe_wanted(const TypeShape& type);

}  // namespace sokara::records

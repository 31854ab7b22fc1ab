// The one reader of argument values and argument records, with the exact rejection details of the front-end
// contract ("missing field `k`", "invalid type: integer `5`, expected a string", "invalid length 2, ...").
#pragma once

#include <string>

#include "core/json.h"
#include "core/result.h"
#include "records/schema.h"

namespace sokara::records {

// Reads `value` as `type`. Success gives the normalised value: numbers of kind Number become floating point,
// integers stay integers, records become objects in declaration order holding every field (absent optionals as
// null, defaults filled in), lists and JSON values are copied. Failure gives the detail text without any prefix.
Result<OrderedJson> read_value(const Json& value, const TypeShape& type);

// Reads one top-level argument of a command as `type`: as read_value, and a date argument (`date()`) must also be
// a real calendar day written "YYYY-MM-DD", so that no command starts on a date it cannot use. Dates inside records
// are left to their commands.
Result<OrderedJson> read_argument(const Json& value, const TypeShape& type);

// The rejection detail of a date argument that is not a calendar day "YYYY-MM-DD".
std::string invalid_date_text(const std::string& text);

// How a value is named in "invalid type: {found}, ...": "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_found(const Json& value);

// How a type is named in "..., expected {wanted}": "a string", "i64", "u32", "f64", "struct R", ...
std::string describe_wanted(const TypeShape& type);

}  // namespace sokara::records

// Reading one text member of an outside JSON object leniently: a trimmed text, or the empty text for anything else.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"

namespace sokara {

// The text under `key` (compared byte for byte) with Unicode white space trimmed at both ends, when `value` is an
// object holding a JSON text there; the empty text in every other case. Never fails.
std::string doc_chuoi_json(const Json& value, std::string_view key);

}  // namespace sokara

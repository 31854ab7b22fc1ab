// STAND-IN, to be replaced by the project's Unicode module (core/unicode.h, `to_lower_full`) once it is on main:
// full Unicode lower-casing of UTF-8 text, independent of the process locale. Delete this file and its .cpp then;
// callers inside this folder already call the function by the same name.
#pragma once

#include <string>
#include <string_view>

namespace sokara::auto_journal {

// `text` lower-cased: the Unicode simple mappings of the C.UTF-8 character tables, plus the full mapping of 'İ'
// ("i̇") and the final form of capital sigma at a word's end. Bytes that are not valid UTF-8 are kept as they are.
std::string to_lower_full(std::string_view text);

}  // namespace sokara::auto_journal

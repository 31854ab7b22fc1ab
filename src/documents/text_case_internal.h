// Full Unicode case mapping of UTF-8 text for the document readers.
//
// TO BE REPLACED: the project's one Unicode module (core/unicode.h, full lower-casing) is landing from the invoice
// register; once it is on main, `to_lower_full` here gives way to its own and `to_upper_full` moves beside it.
#pragma once

#include <string>
#include <string_view>

namespace sokara::documents {

// `text` with the full Unicode upper-case mapping of the root locale ("ß" gives "SS"); invalid bytes stay as they are.
std::string to_upper_full(std::string_view text);

// `text` with the full Unicode lower-case mapping of the root locale; invalid bytes stay as they are.
std::string to_lower_full(std::string_view text);

}  // namespace sokara::documents

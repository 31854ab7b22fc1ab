// Lower-casing of the texts the banking reports compare (descriptions, invoice numbers, tax codes, partner names).
//
// TO BE REPLACED: this is a small stand-in until the project's Unicode module (core/unicode.h, `to_lower_full`, full
// Unicode case mapping) is on main; callers then include that header and this pair of files goes away. It maps the
// scripts of the texts met here: ASCII, Latin (with every Vietnamese letter), Greek and Cyrillic capitals; other
// characters, and bytes that are not UTF-8, are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace sokara::banking {

// `text` with every capital of the scripts above replaced by its small letter ('İ' gives "i̇", as the full mapping
// does).
std::string to_lower_full(std::string_view text);

}  // namespace sokara::banking

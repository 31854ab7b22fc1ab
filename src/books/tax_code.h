// Tax codes as typed or as the portal returns them, and the file-name forms the books and the portal use for them.
#pragma once

#include <string>
#include <string_view>

namespace sokara::books {

// `mst` with every Unicode white-space character removed (tabs, line ends, spaces, NEL, no-break and typographic
// spaces, U+3000); every other character stays in place, case unchanged. Never fails; a blank text gives "".
std::string chuan_hoa_mst(std::string_view mst);

// The file-name-safe form of a text: ASCII letters, ASCII digits, "-" and "_" stay, every other character (one
// Unicode character, whatever its length in bytes) becomes one "_". Portal session files are named with it.
std::string ten_file_an_toan(std::string_view text);

// The file-name form of a tax code in book snapshots: ASCII letters and digits stay, every other character (a hyphen
// included) becomes one "_".
std::string ten_file_mst(std::string_view mst);

}  // namespace sokara::books

// The form in which the auto-journal compares item names and keywords: trimmed of Unicode white space at both
// ends, then lower-cased with the full Unicode mapping, compared byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace sokara::auto_journal {

// `text` trimmed, then fully lower-cased ("  Giấy IN A4 " gives "giấy in a4").
std::string name_key(std::string_view text);

}  // namespace sokara::auto_journal

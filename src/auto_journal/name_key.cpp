/*
 * Builds the shared comparison key for learned names, keywords and goods lines.
 */
#include "auto_journal/name_key.h"

#include "core/unicode.h"
#include "core/utf8.h"

namespace sokara::auto_journal {

std::string name_key(std::string_view text) { return to_lower_full(trim_unicode_space(text)); }

}  // namespace sokara::auto_journal

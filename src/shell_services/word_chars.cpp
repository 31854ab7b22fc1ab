// Stand-in until core/unicode.h lands (see word_chars_internal.h).
#include <unicode/uchar.h>

#include "shell_services/word_chars_internal.h"

namespace sokara::shell_services {

bool is_unicode_word_char(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  // Alphabetic covers letters but not every mark, so the categories below add the rest: U+0301
  // (combining acute accent) is accepted as a non-spacing mark and "_" as connector punctuation.
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || u_hasBinaryProperty(cp, UCHAR_JOIN_CONTROL)) return true;
  switch (u_charType(cp)) {
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

}  // namespace sokara::shell_services

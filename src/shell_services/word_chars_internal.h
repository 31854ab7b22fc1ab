// Stand-in, to be replaced by the project's Unicode module (core/unicode.h) once it is on main: whether a
// character is a Unicode word character. Move `is_unicode_word_char` there then and drop this file.
#pragma once

namespace sokara::shell_services {

// The word characters of Unicode regular expressions (UTS #18 "\w"): Alphabetic, the marks (Mn, Mc, Me), decimal
// digits (Nd), connector punctuation (Pc) and the joiners (Join_Control).
bool is_unicode_word_char(char32_t c);

}  // namespace sokara::shell_services

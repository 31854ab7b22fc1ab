// Unicode text rules shared by every module: full lower-casing and the letter/number classes, over UTF-8 text.
// White space and trimming are in core/utf8.h (the White_Space list is the same everywhere).
#pragma once

#include <string>
#include <string_view>

namespace sokara {

// `text` lower-cased with the full Unicode case mapping, independent of any locale: one character may become several
// ('İ' gives "i̇"), and a final capital sigma becomes 'ς'. Bytes that are not valid UTF-8 are kept as they are.
std::string to_lower_full(std::string_view text);

// `text` upper-cased with the full Unicode case mapping of the root locale ("ß" gives "SS"); invalid bytes stay.
std::string to_upper_full(std::string_view text);

// `text` as people read it past its letter case and marks, for matching the names others print: lower-cased
// (to_lower_full), decomposed, without its combining marks, and with "đ" as "d", so "Ngày GD", "NGAY GD" and
// "ngay gd" all give "ngay gd". Invalid bytes are kept as they are.
std::string fold_case_and_marks(std::string_view text);

// Whether `c` is alphabetic (the Alphabetic property: letters, with or without diacritics, letter numbers, other
// alphabetic marks) or numeric (general category Nd, Nl or No: digits, Roman numerals, superscripts, fractions).
bool is_unicode_alphanumeric(char32_t c);

// Whether `c` is a word character of Unicode regular expressions (UTS #18 "\w"): Alphabetic, the marks (Mn, Mc,
// Me), decimal digits (Nd), connector punctuation (Pc) and the joiners (Join_Control).
bool is_unicode_word_char(char32_t c);

// Whether `c` is a control character (general category Cc) or an invisible format character (Cf: zero-width
// spaces and joiners, direction marks, the byte-order mark, the soft hyphen).
bool is_unicode_control_or_format(char32_t c);

// The characters of `text` that are alphanumeric (above), in order; invalid bytes are dropped.
std::string keep_unicode_alphanumeric(std::string_view text);

}  // namespace sokara

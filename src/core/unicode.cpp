// Unicode case mapping and character classes through ICU, the Unicode library the system's web view already loads.
#include "core/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <climits>

#include "core/utf8.h"

namespace sokara {

namespace {

// ICU takes lengths as int32_t: longer texts are mapped in pieces cut before a character's first byte.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// Where the piece that starts at `from` ends: the end of the text if at most kPiece bytes remain,
// else kPiece further on, moved back over continuation bytes (10xxxxxx) so that no character is
// split between two ICU calls.
std::size_t piece_end(std::string_view text, std::size_t from) {
  if (text.size() - from <= kPiece) return text.size();
  std::size_t end = from + kPiece;
  while (end > from && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // When only continuation bytes follow `from`, the cut stays at the full size: an empty piece
  // would keep map_case from ever advancing.
  return end > from ? end : from + kPiece;
}

}  // namespace

namespace {

enum class Direction { Upper, Lower };

std::string map_case(std::string_view text, Direction direction) {
  std::string out;
  // Only a first guess, as mapping can change the length: "İ" takes 2 bytes and its lower-case
  // form 3.
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = piece_end(text, from);
    const icu::StringPiece piece(text.data() + from, static_cast<int32_t>(end - from));
    // Fresh for each piece, because ICU calls do nothing when handed a status that already holds a
    // failure.
    UErrorCode status = U_ZERO_ERROR;
    // The root locale: the language-neutral full mapping (no Turkish or Lithuanian rules).
    if (direction == Direction::Upper) {
      icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
    } else {
      icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
    }
    if (U_FAILURE(status)) out.append(text.substr(from, end - from));
    from = end;
  }
  return out;
}

}  // namespace

std::string to_lower_full(std::string_view text) { return map_case(text, Direction::Lower); }

std::string to_upper_full(std::string_view text) { return map_case(text, Direction::Upper); }

// Works one character at a time on the lower-cased text: "Ế" becomes "ế", which decomposes into e,
// U+0302 and U+0301, and dropping both marks leaves "e".
std::string fold_case_and_marks(std::string_view text) {
  const std::string lower = to_lower_full(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  std::string out;
  out.reserve(lower.size());
  for (std::size_t pos = 0; pos < lower.size();) {
    const Utf8Char c = utf8_decode_at(lower, pos);
    const std::string_view bytes = std::string_view(lower).substr(pos, c.length);
    pos += c.length;
    // An invalid byte decodes as U+FFFD, so the original byte is copied instead of the decoded
    // value; ASCII has nothing to decompose.
    if (!c.valid || c.value < 0x80) {
      out.append(bytes);
      continue;
    }
    // Lower-casing has already turned "Đ" into this letter, so one comparison covers both.
    if (c.value == U'\u0111') {  // đ has no decomposition of its own
      out += 'd';
      continue;
    }
    icu::UnicodeString decomposed;
    if (U_SUCCESS(status)) decomposed = nfd->normalize(icu::UnicodeString(static_cast<UChar32>(c.value)), status);
    if (U_FAILURE(status)) {
      out.append(bytes);
      status = U_ZERO_ERROR;
      continue;
    }
    for (int32_t i = 0; i < decomposed.length();) {
      const UChar32 part = decomposed.char32At(i);
      // The decomposed text is UTF-16: a character beyond U+FFFF takes two units, and stepping by
      // one would read its second half again.
      i += U16_LENGTH(part);
      // Only nonspacing marks go; spacing and enclosing ones stay. A mark that was a separate
      // character in the input is dropped here too, so composed and decomposed spellings fold
      // alike.
      if (u_charType(part) == U_NON_SPACING_MARK) continue;
      icu::UnicodeString one(part);
      one.toUTF8String(out);
    }
  }
  return out;
}

bool is_unicode_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  // Digits such as "7" and fractions such as "½" are not Alphabetic, so they are accepted by
  // category.
  const int8_t category = u_charType(cp);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_unicode_control_or_format(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Differs from is_unicode_alphanumeric at the edges: "_" counts here but "²" does not. The
// zero-width joiner passes both this test and is_unicode_control_or_format.
bool is_unicode_word_char(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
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

std::string keep_unicode_alphanumeric(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    // "a-1 ½" gives "a1½". A separate accent such as U+0300 is neither alphabetic nor numeric, so
    // it is dropped, while a composed "à" stays whole.
    if (c.valid && is_unicode_alphanumeric(c.value)) out.append(text.substr(pos, c.length));
    pos += c.length;
  }
  return out;
}

}  // namespace sokara

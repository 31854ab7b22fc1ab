// Case mapping through ICU's UTF-8 case mapper, the root locale (no Turkish or Lithuanian rules).
#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "documents/text_case_internal.h"

namespace sokara::documents {

namespace {

enum class Direction { Upper, Lower };

std::string map_case(std::string_view text, Direction direction) {
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  // ICU takes int32_t lengths: longer texts are mapped in pieces cut before a character's first byte.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.size() - from <= kPiece ? text.size() : from + kPiece;
    while (end < text.size() && end > from && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    const icu::StringPiece piece(text.data() + from, static_cast<int32_t>(end - from));
    UErrorCode status = U_ZERO_ERROR;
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

std::string to_upper_full(std::string_view text) { return map_case(text, Direction::Upper); }
std::string to_lower_full(std::string_view text) { return map_case(text, Direction::Lower); }

}  // namespace sokara::documents

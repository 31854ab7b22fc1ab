// Stand-in lower-casing by code-point ranges; see lower_case.h for when it goes away.
#include "banking/lower_case.h"

#include "core/utf8.h"

namespace sokara::banking {

namespace {

// The small letter of `c` in the ranges this stand-in knows, or `c` itself.
char32_t lower_of(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  // Latin-1: À..Þ except ×.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // Latin Extended-A: pairs of capital and small letter, capital first, with a shift at Ĺ and again at Ź.
  if ((c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177)) {
    return (c % 2 == 0) ? c + 1 : c;
  }
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) return (c % 2 == 1) ? c + 1 : c;
  if (c == 0x0178) return 0x00FF;  // Ÿ
  // Latin Extended-B: the Vietnamese horned letters Ơ and Ư.
  if (c == 0x01A0 || c == 0x01AF) return c + 1;
  // Greek capitals, with their accented forms.
  if (c == 0x0386) return 0x03AC;
  if (c >= 0x0388 && c <= 0x038A) return c + 0x25;
  if (c == 0x038C) return 0x03CC;
  if (c == 0x038E || c == 0x038F) return c + 0x3F;
  if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return c + 0x20;
  // Cyrillic capitals.
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF)) return (c % 2 == 0) ? c + 1 : c;
  // Latin Extended Additional: every Vietnamese letter with a tone mark (Ạ..Ỹ), capital first in each pair.
  if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return (c % 2 == 0) ? c + 1 : c;
  if (c == 0x1E9E) return 0x00DF;  // capital sharp s
  // Fullwidth Latin capitals.
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += static_cast<char>((byte >= 'A' && byte <= 'Z') ? byte + 0x20 : byte);
      ++pos;
      continue;
    }
    const Utf8Char c = utf8_decode_at(text, pos);
    if (!c.valid) {
      out.append(text.substr(pos, c.length));
    } else if (c.value == 0x0130) {
      out += "i\xCC\x87";  // İ: i followed by a combining dot above
    } else {
      const char32_t lower = lower_of(c.value);
      if (lower == c.value) {
        out.append(text.substr(pos, c.length));
      } else {
        append_utf8(out, lower);
      }
    }
    pos += c.length;
  }
  return out;
}

}  // namespace sokara::banking

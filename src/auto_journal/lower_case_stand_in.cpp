// STAND-IN for core/unicode.h `to_lower_full`; see lower_case_stand_in.h.
#include "auto_journal/lower_case_stand_in.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

#include "core/utf8.h"

namespace sokara::auto_journal {

namespace {

// The C.UTF-8 character tables, opened once and never changed; none when the system lacks them (then only ASCII
// letters are lowered).
locale_t utf8_ctype() {
  // A local static is initialised once even when threads race to it, and a failed newlocale is
  // remembered too, so the ASCII fallback then holds for the rest of the process.
  static const locale_t tables = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return tables;
}

// Expects a valid code point: surrogates and values above U+10FFFF are not checked here.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits: U+1EA5 'ấ' becomes E1 BA A5.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_letter(char32_t c) {
  const locale_t tables = utf8_ctype();
  // Without the tables a Greek neighbour does not count as a letter, which also decides the form
  // of sigma below.
  if (!tables) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return iswalpha_l(static_cast<wint_t>(c), tables) != 0;
}

char32_t lower_simple(char32_t c) {
  const locale_t tables = utf8_ctype();
  if (!tables) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), tables));
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  struct Piece {
    std::size_t pos;
    Utf8Char ch;
  };
  // Everything is decoded before anything is written because a capital sigma needs the character
  // after it as well as the one before.
  std::vector<Piece> pieces;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char ch = utf8_decode_at(text, pos);
    pieces.push_back({pos, ch});
    pos += ch.length;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& [pos, ch] = pieces[i];
    if (!ch.valid) {
      out.append(text.substr(pos, ch.length));
    } else if (ch.value == U'\u0130') {
      // towlower_l can return only one character, while this mapping gives two: 'i' and the
      // combining dot U+0307, whose UTF-8 bytes are CC 87.
      out.append("i\xCC\x87");
    } else if (ch.value == U'\u03A3') {
      // Only the direct neighbours count, and an invalid byte or the text's edge is no letter:
      // "ΟΔΟΣ" ends in 'ς', while a lone "Σ" gives 'σ'.
      const bool after_letter = i > 0 && pieces[i - 1].ch.valid && is_letter(pieces[i - 1].ch.value);
      const bool before_letter = i + 1 < pieces.size() && pieces[i + 1].ch.valid && is_letter(pieces[i + 1].ch.value);
      append_utf8(out, after_letter && !before_letter ? U'\u03C2' : U'\u03C3');
    } else {
      append_utf8(out, lower_simple(ch.value));
    }
  }
  return out;
}

}  // namespace sokara::auto_journal

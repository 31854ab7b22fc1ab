#include "item_code/item_code.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/utf8.h"

namespace sokara::item_code {

namespace {

// The precomposed Vietnamese letters with diacritics and their base letters, case kept, by code point. Every other
// character (other Latin letters, combining marks of decomposed text) is left as it is.
constexpr std::array<std::pair<char32_t, char>, 134> kFold{{
    {0x00C0, 'A'}, {0x00C1, 'A'}, {0x00C2, 'A'}, {0x00C3, 'A'}, {0x00C8, 'E'}, {0x00C9, 'E'}, {0x00CA, 'E'},
    {0x00CC, 'I'}, {0x00CD, 'I'}, {0x00D2, 'O'}, {0x00D3, 'O'}, {0x00D4, 'O'}, {0x00D5, 'O'}, {0x00D9, 'U'},
    {0x00DA, 'U'}, {0x00DD, 'Y'}, {0x00E0, 'a'}, {0x00E1, 'a'}, {0x00E2, 'a'}, {0x00E3, 'a'}, {0x00E8, 'e'},
    {0x00E9, 'e'}, {0x00EA, 'e'}, {0x00EC, 'i'}, {0x00ED, 'i'}, {0x00F2, 'o'}, {0x00F3, 'o'}, {0x00F4, 'o'},
    {0x00F5, 'o'}, {0x00F9, 'u'}, {0x00FA, 'u'}, {0x00FD, 'y'}, {0x0102, 'A'}, {0x0103, 'a'}, {0x0110, 'D'},
    {0x0111, 'd'}, {0x0128, 'I'}, {0x0129, 'i'}, {0x0168, 'U'}, {0x0169, 'u'}, {0x01A0, 'O'}, {0x01A1, 'o'},
    {0x01AF, 'U'}, {0x01B0, 'u'}, {0x1EA0, 'A'}, {0x1EA1, 'a'}, {0x1EA2, 'A'}, {0x1EA3, 'a'}, {0x1EA4, 'A'},
    {0x1EA5, 'a'}, {0x1EA6, 'A'}, {0x1EA7, 'a'}, {0x1EA8, 'A'}, {0x1EA9, 'a'}, {0x1EAA, 'A'}, {0x1EAB, 'a'},
    {0x1EAC, 'A'}, {0x1EAD, 'a'}, {0x1EAE, 'A'}, {0x1EAF, 'a'}, {0x1EB0, 'A'}, {0x1EB1, 'a'}, {0x1EB2, 'A'},
    {0x1EB3, 'a'}, {0x1EB4, 'A'}, {0x1EB5, 'a'}, {0x1EB6, 'A'}, {0x1EB7, 'a'}, {0x1EB8, 'E'}, {0x1EB9, 'e'},
    {0x1EBA, 'E'}, {0x1EBB, 'e'}, {0x1EBC, 'E'}, {0x1EBD, 'e'}, {0x1EBE, 'E'}, {0x1EBF, 'e'}, {0x1EC0, 'E'},
    {0x1EC1, 'e'}, {0x1EC2, 'E'}, {0x1EC3, 'e'}, {0x1EC4, 'E'}, {0x1EC5, 'e'}, {0x1EC6, 'E'}, {0x1EC7, 'e'},
    {0x1EC8, 'I'}, {0x1EC9, 'i'}, {0x1ECA, 'I'}, {0x1ECB, 'i'}, {0x1ECC, 'O'}, {0x1ECD, 'o'}, {0x1ECE, 'O'},
    {0x1ECF, 'o'}, {0x1ED0, 'O'}, {0x1ED1, 'o'}, {0x1ED2, 'O'}, {0x1ED3, 'o'}, {0x1ED4, 'O'}, {0x1ED5, 'o'},
    {0x1ED6, 'O'}, {0x1ED7, 'o'}, {0x1ED8, 'O'}, {0x1ED9, 'o'}, {0x1EDA, 'O'}, {0x1EDB, 'o'}, {0x1EDC, 'O'},
    {0x1EDD, 'o'}, {0x1EDE, 'O'}, {0x1EDF, 'o'}, {0x1EE0, 'O'}, {0x1EE1, 'o'}, {0x1EE2, 'O'}, {0x1EE3, 'o'},
    {0x1EE4, 'U'}, {0x1EE5, 'u'}, {0x1EE6, 'U'}, {0x1EE7, 'u'}, {0x1EE8, 'U'}, {0x1EE9, 'u'}, {0x1EEA, 'U'},
    {0x1EEB, 'u'}, {0x1EEC, 'U'}, {0x1EED, 'u'}, {0x1EEE, 'U'}, {0x1EEF, 'u'}, {0x1EF0, 'U'}, {0x1EF1, 'u'},
    {0x1EF2, 'Y'}, {0x1EF3, 'y'}, {0x1EF4, 'Y'}, {0x1EF5, 'y'}, {0x1EF6, 'Y'}, {0x1EF7, 'y'}, {0x1EF8, 'Y'},
    {0x1EF9, 'y'},
}};

// The base letter of `c` when it is one of the folded letters, else 0.
char fold(char32_t c) {
  const auto it =
      std::lower_bound(kFold.begin(), kFold.end(), c,
                       [](const std::pair<char32_t, char>& entry, char32_t key) { return entry.first < key; });
  return it != kFold.end() && it->first == c ? it->second : 0;
}

// The initial a word contributes: its first character folded, upper-cased when it is an ASCII letter a to z; any
// other first character (digit, punctuation, a letter outside the fold) is taken as its bytes stand.
std::string initial_of(std::string_view word) {
  const Utf8Char first = utf8_decode_at(word, 0);
  char letter = first.valid ? fold(first.value) : 0;
  if (letter == 0) {
    if (first.length != 1) return std::string(word.substr(0, first.length));
    letter = word[0];
  }
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return std::string(1, letter);
}

constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0 = 0x736f6d6570736575ULL;
  uint64_t v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL;
  uint64_t v3 = 0x7465646279746573ULL;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  // One compression round per 8-byte word (the "1" of SipHash-1-3).
  void absorb(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// SipHash-1-3 with the all-zero 128-bit key (so the key words leave the initial constants as they are) over
// `message`: 8-byte little-endian words, then the last 0 to 7 bytes with the message length (mod 256) in the top
// byte, then three finalisation rounds.
uint64_t siphash13_zero_key(std::string_view message) {
  SipState s;
  const std::size_t whole = message.size() / 8 * 8;
  auto byte = [&](std::size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(message[i])); };
  for (std::size_t i = 0; i < whole; i += 8) {
    uint64_t m = 0;
    for (int k = 0; k < 8; ++k) m |= byte(i + k) << (8 * k);
    s.absorb(m);
  }
  uint64_t last = static_cast<uint64_t>(message.size() & 0xFF) << 56;
  for (std::size_t i = whole; i < message.size(); ++i) last |= byte(i) << (8 * (i - whole));
  s.absorb(last);
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

std::string sinh_ma_vat_tu(std::string_view ten, const Clock& clock) {
  // Folding never makes or removes white space, so the words of the name are the words of its folded text.
  const std::vector<std::string_view> words = split_unicode_space(ten);
  if (words.empty()) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    return "VT-" + std::to_string(((millis % 100000) + 100000) % 100000);
  }
  std::string code;
  for (std::size_t i = 0; i < words.size() && i < 3; ++i) code += initial_of(words[i]);

  // The name's own bytes followed by one 0xFF byte, which closes a text in this hash's input.
  std::string message(ten);
  message.push_back(static_cast<char>(0xFF));
  const uint64_t digits = siphash13_zero_key(message) % 10000;
  char tail[8];
  std::snprintf(tail, sizeof tail, "-%04u", static_cast<unsigned>(digits));
  return code + tail;
}

std::string sinh_ma_vat_tu(std::string_view ten) { return sinh_ma_vat_tu(ten, SystemClock()); }

}  // namespace sokara::item_code

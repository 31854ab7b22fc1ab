/*
 * Converts bytes to padded base64 text and back, three bytes to four symbols. The encoder indexes
 * the alphabet, and the decoder uses a reverse table computed from it at compile time. Decoding
 * refuses whatever the encoder could not have produced, so each byte string has exactly one
 * accepted spelling.
 */
#include "core/base64.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace sokara {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet, the "=" sign included, keeps -1, which the decoder treats as
// invalid.
constexpr std::array<int8_t, 256> make_decode_table() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();

Err invalid_symbol(std::string_view text, size_t pos) {
  return Err::invalid_input(
      fmt::format("base64 không hợp lệ: ký tự {} tại vị trí {}", static_cast<unsigned char>(text[pos]), pos));
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Goes through unsigned char because, where char is signed, a byte such as 0xFF would otherwise
  // spread ones over its neighbours' bits.
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t n = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return Err::invalid_input(fmt::format("base64 không hợp lệ: độ dài {} không phải bội số của 4", text.size()));
  }
  size_t fill = 0;
  // The length is a multiple of four here, so a text that is not empty has at least four
  // characters to look back on.
  if (!text.empty() && text.back() == '=') fill = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out(text.size() / 4 * 3 - fill, '\0');
  size_t written = 0;
  for (size_t group = 0; group < text.size(); group += 4) {
    bool last = group + 4 == text.size();
    size_t symbols = last ? 4 - fill : 4;
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) {
      size_t pos = group + k;
      // Only the fill places at the very end skip the lookup; an "=" anywhere else finds -1 and is
      // refused.
      int8_t v = k < symbols ? kDecode[static_cast<unsigned char>(text[pos])] : 0;
      if (v < 0) return invalid_symbol(text, pos);
      n = n << 6 | static_cast<uint32_t>(v);
    }
    // For TQ== the symbols 19 and 16 make n 0x4D0000, so the single byte M is written. TR== makes
    // it 0x4D1000, and the bit left below that byte gets it refused.
    size_t produced = symbols - 1;  // 4 symbols → 3 bytes, 3 → 2, 2 → 1
    // A canonical encoding leaves the bits below the last byte zero; anything else is a different, altered text.
    if (produced < 3 && (n & ((1u << (8 * (3 - produced))) - 1)) != 0) return invalid_symbol(text, group + symbols - 1);
    for (size_t b = 0; b < produced; ++b) out[written++] = static_cast<char>((n >> (16 - 8 * b)) & 0xFF);
  }
  return out;
}

}  // namespace sokara

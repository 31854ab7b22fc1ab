/*
 * Parses a serialised double-array trie with its block of replacement texts, then rewrites text by
 * greedy longest match against it. Loading checks the trie's length and no more, so the walk
 * bounds-checks every index it derives from a unit. Normalising calls the walk once per position
 * and falls back to copying a character when no rule matches.
 */
#include "embedding/charsmap.h"

#include <cstring>

#include "core/utf8.h"

namespace sokara::embedding {

namespace {

// The fields of one unit of a darts-clone double array.
constexpr bool has_leaf(uint32_t unit) { return ((unit >> 8) & 1) != 0; }
constexpr uint32_t value_of(uint32_t unit) { return unit & 0x7FFFFFFFu; }
// Bit 31 stays in the label, so a unit that has it set never equals a text byte and ends the walk.
constexpr uint32_t label_of(uint32_t unit) { return unit & (0x80000000u | 0xFFu); }
// Bit 9 scales the offset by 256: 0xE00 gives 3 << 8 = 768, while 0xC00 gives 3.
constexpr uint32_t offset_of(uint32_t unit) { return (unit >> 10) << ((unit & (1u << 9)) >> 6); }

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

Result<PrecompiledCharsmap> PrecompiledCharsmap::from_bytes(std::string_view blob) {
  PrecompiledCharsmap map;
  if (blob.empty()) return map;  // no rules: text stays as it is
  if (blob.size() < 4) return Err::invalid_input("precompiled_charsmap quá ngắn");
  const auto* b = reinterpret_cast<const unsigned char*>(blob.data());
  const uint32_t trie_bytes = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  // The size check above keeps the subtraction from wrapping. A trie length of 0 passes and leaves
  // a map without rules.
  if (trie_bytes % 4 != 0 || trie_bytes > blob.size() - 4)
    return Err::invalid_input("precompiled_charsmap có độ dài trie sai");
  map.units_.resize(trie_bytes / 4);
  for (size_t i = 0; i < map.units_.size(); ++i) {
    const unsigned char* u = b + 4 + 4 * i;
    map.units_[i] = uint32_t{u[0]} | uint32_t{u[1]} << 8 | uint32_t{u[2]} << 16 | uint32_t{u[3]} << 24;
  }
  map.replacements_.assign(blob.substr(4 + trie_bytes));
  return map;
}

std::string_view PrecompiledCharsmap::longest_rule(std::string_view text, size_t& length) const {
  length = 0;
  if (units_.empty()) return {};
  uint32_t value = 0;
  size_t pos = offset_of(units_[0]);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    pos ^= c;
    if (pos >= units_.size()) break;
    const uint32_t unit = units_[pos];
    if (label_of(unit) != c) break;
    // After this step `pos` is the base of the node's children: a leaf's value sits at the base
    // itself, and the next byte is XORed into it.
    pos ^= offset_of(unit);
    if (pos >= units_.size()) break;
    if (has_leaf(unit)) {
      length = i + 1;
      value = value_of(units_[pos]);
    }
  }
  if (length == 0) return {};
  if (value >= replacements_.size()) {
    length = 0;  // a value outside the block names no rule
    return {};
  }
  const char* start = replacements_.data() + value;
  const void* end = std::memchr(start, '\0', replacements_.size() - value);
  // A last text without its zero byte runs to the end of the block. The view points into
  // `replacements_`, so it must not outlive the map.
  return {start, end ? static_cast<size_t>(static_cast<const char*>(end) - start) : replacements_.size() - value};
}

void PrecompiledCharsmap::normalize(std::string_view text, std::string& out) const {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = 0;
    const std::string_view rule = longest_rule(text.substr(pos), length);
    // The length decides, not the text: a rule with an empty replacement deletes its sequence.
    if (length > 0) {
      out.append(rule);
      pos += length;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    const Utf8Char ch = utf8_decode_at(text, pos);
    if (ch.valid) {
      out.append(text.substr(pos, ch.length));
    } else {
      out.append(kReplacementCharacter);
    }
    // An invalid byte advances by one, so decoding resumes at the very next byte.
    pos += ch.valid ? ch.length : 1;
  }
}

}  // namespace sokara::embedding

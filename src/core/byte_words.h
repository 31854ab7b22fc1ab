// Eight bytes of a text read and tested as one word, for the passes that step over the plain stretches of long texts
// eight bytes at a time. Each test tells exactly whether any of the eight bytes is such a byte, not which one.
#pragma once

#include <cstdint>
#include <cstring>

namespace sokara::byte_words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The eight bytes from `at`, which must all be readable.
inline std::uint64_t load(const void* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

constexpr bool all_ascii(std::uint64_t word) { return (word & kHighBits) == 0; }
// Whether a byte is below `limit` (at most 0x80).
constexpr bool any_below(std::uint64_t word, unsigned char limit) {
  return ((word - kOnes * limit) & ~word & kHighBits) != 0;
}
constexpr bool any_zero(std::uint64_t word) { return any_below(word, 1); }
constexpr bool any_equal(std::uint64_t word, unsigned char byte) { return any_zero(word ^ (kOnes * byte)); }

}  // namespace sokara::byte_words

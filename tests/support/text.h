// Texts built for tests: long or repetitive inputs written as what they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sokara::testing {

// `piece` written `times` times, one after the other.
inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace sokara::testing

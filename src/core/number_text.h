// Numbers written into message and description texts, the same on every computer whatever its locale.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace sokara {

// The shortest decimal text that reads back as the same double, never in exponent form and without a fraction when
// the value is whole: 1500000 gives "1500000", 0.1 gives "0.1", 1e21 gives "1000000000000000000000". A decimal
// point, never a comma, and no digit grouping. Not-a-number is "NaN", infinities "inf" and "-inf".
inline std::string plain_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[400];  // the fixed form of the largest doubles needs about 310 characters
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";  // unreachable: the buffer holds every finite double
  return std::string(text, end);
}

}  // namespace sokara

#include "core/rounding.h"

#include <fmt/format.h>

#include <cmath>

namespace sokara {

double round_half_even(double value) {
  if (!std::isfinite(value)) return value;
  const double below = std::floor(value);
  // Exact: both are doubles within one unit of each other, so their difference is representable.
  const double fraction = value - below;
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

double round_half_away_from_zero(double value) {
  if (!std::isfinite(value)) return value;
  const double whole = std::trunc(value);
  // Exact, as above.
  const double fraction = value - whole;
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

std::string whole_amount_text(double value) {
  if (!std::isfinite(value)) return "0";
  const double whole = round_half_even(value);
  if (whole == 0) return "0";  // also -0.0: a rounded-away sign is not a negative amount
  // A whole double prints exactly with no decimals, whatever its size.
  return fmt::format("{:.0f}", whole);
}

}  // namespace sokara

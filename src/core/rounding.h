// Whole-đồng rounding for files people file or open: the nearest integer, an exact tie going to the even one (as
// "%.0f" does under the default rounding mode), independent of the thread's floating-point environment.
#pragma once

#include <string>

namespace sokara {

// The integer nearest to `value`, an exact tie (x.5) going to the even neighbour: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
// Values that are already whole, and non-finite values, come back unchanged.
double round_half_even(double value);

// The integer nearest to `value`, an exact tie going away from zero: 2.5 -> 3, -2.5 -> -3, 24691.34 -> 24691.
// Values that are already whole, and non-finite values, come back unchanged.
double round_half_away_from_zero(double value);

// round_half_even(value) as plain decimal text: no decimals, no separators, "-" only before a result below zero
// (so -0.4 gives "0"). A non-finite value has no whole amount and gives "0".
std::string whole_amount_text(double value);

}  // namespace sokara

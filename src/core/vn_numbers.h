// Numbers as a Vietnamese reader reads them in messages and descriptions: digits grouped by "." in threes, a ","
// before decimals. Files meant for other programs keep plain numbers (decimal_text.h, rounding.h).
#pragma once

#include <string>

namespace sokara {

// An amount of đồng: the absolute value rounded to whole đồng (ties to even), grouped, "-" in front when the amount
// is below zero (so -0.3 gives "-0"): 1878966.75 gives "1.878.967". A non-finite value gives "0".
std::string vn_whole_amount(double amount);

// A quantity or a price as exact as it is stored (the shortest text that reads back the same), its whole part
// grouped and "," before its decimals: 2.5 gives "2,5", 1234567.125 gives "1.234.567,125", 3 gives "3".
std::string vn_decimal(double value);

}  // namespace sokara

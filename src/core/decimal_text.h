// Decimal numbers as text, read whole and alike wherever the system meets them (e-invoice amounts, portal invoice
// values) and written alike into messages and descriptions: one grammar, one rounding, independent of the locale.
#pragma once

#include <string>
#include <string_view>

namespace sokara {

// True when `text` is, as a whole, a decimal number ("-12.5", "+2", "1e3", ".5", "5.") or inf, infinity, nan in
// any case, with an optional sign; `out` then holds it (beyond the double range: infinity or zero). A comma, a
// second dot, a blank or a currency sign makes it unreadable, and `out` is left alone.
bool read_decimal_text(std::string_view text, double& out);

// The shortest decimal text that reads back as the same double, never in exponent form and without a fraction when
// the value is whole: 1500000 gives "1500000", 0.1 gives "0.1", 1e21 gives "1000000000000000000000". A decimal
// point, never a comma, and no digit grouping. Not-a-number is "NaN", infinities "inf" and "-inf".
std::string plain_decimal(double value);

}  // namespace sokara

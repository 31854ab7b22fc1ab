// Decimal numbers written as text, read whole and alike wherever the system meets them (e-invoice amounts, portal
// invoice values): one grammar, one rounding, independent of the process locale.
#pragma once

#include <string_view>

namespace sokara {

// True when `text` is, as a whole, a decimal number ("-12.5", "+2", "1e3", ".5", "5.") or inf, infinity, nan in
// any case, with an optional sign; `out` then holds it (beyond the double range: infinity or zero). A comma, a
// second dot, a blank or a currency sign makes it unreadable, and `out` is left alone.
bool read_decimal_text(std::string_view text, double& out);

}  // namespace sokara

// Numbers of the vouchers the books generate per period: a kind prefix and the period's date text without its
// dashes ("KC" + 2024-12-31 gives KC20241231, "KH" + 2024-03 gives KH202403).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace sokara::book_reports {

inline std::string period_voucher_number(std::string_view prefix, std::string_view period) {
  std::string out(prefix);
  std::copy_if(period.begin(), period.end(), std::back_inserter(out), [](char c) { return c != '-'; });
  return out;
}

}  // namespace sokara::book_reports

/*
 * Both functions turn the absolute value into plain text, group its whole digits through grouped,
 * and take the sign from the original number.
 */
#include "core/vn_numbers.h"

#include <cmath>

#include "core/decimal_text.h"
#include "core/rounding.h"

namespace sokara {

namespace {

// `digits` (ASCII digits only) grouped by "." in threes from the right.
std::string grouped(std::string_view digits) {
  std::string out;
  // The first group takes one to three digits, so no dot leads: 7 digits give 1, 6 give 3.
  const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits.substr(0, lead));
  for (size_t i = lead; i < digits.size(); i += 3) {
    out += '.';
    out.append(digits.substr(i, 3));
  }
  return out;
}

}  // namespace

std::string vn_whole_amount(double amount) {
  const std::string digits = whole_amount_text(std::fabs(amount));
  return (amount < 0 ? "-" : "") + grouped(digits);
}

std::string vn_decimal(double value) {
  if (!std::isfinite(value)) return "0";
  const std::string plain = plain_decimal(std::fabs(value));
  const size_t point = plain.find('.');
  std::string out = value < 0 ? "-" : "";
  // Without a point, npos makes substr take the whole text.
  out += grouped(std::string_view(plain).substr(0, point));
  if (point != std::string::npos) out += "," + plain.substr(point + 1);
  return out;
}

}  // namespace sokara

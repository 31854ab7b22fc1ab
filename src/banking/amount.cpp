#include "banking/amount.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/decimal_text.h"

namespace sokara::banking {

namespace {

// The digits of a whole part grouped by `mark` in threes ("1.234.567"), without the marks; none when a group is not
// of three digits or the first is not of one to three.
std::optional<std::string> ungroup(std::string_view whole, char mark) {
  std::string digits;
  size_t start = 0;
  bool first = true;
  for (;;) {
    const size_t end = std::min(whole.find(mark, start), whole.size());
    const size_t length = end - start;
    if (first ? (length < 1 || length > 3) : length != 3) return std::nullopt;
    digits.append(whole.substr(start, length));
    if (end == whole.size()) return digits;
    start = end + 1;
    first = false;
  }
}

}  // namespace

std::string loc_ky_tu_so_tien(std::string_view text) {
  std::string out;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == ',' || c == '-' || c == '.') out += c;
  }
  return out;
}

std::optional<double> read_statement_amount(std::string_view text) {
  const std::string kept = loc_ky_tu_so_tien(text);
  // No digit at all (blank, a dash for "none", a currency code alone) is no amount: 0.
  if (kept.find_first_of("0123456789") == std::string::npos) return 0.0;
  std::string_view body = kept;
  const bool negative = !body.empty() && body.front() == '-';
  if (negative) body.remove_prefix(1);
  if (body.find('-') != std::string_view::npos) return std::nullopt;

  const auto dots = std::count(body.begin(), body.end(), '.');
  const auto commas = std::count(body.begin(), body.end(), ',');
  char decimal = 0;
  char group = 0;
  if (dots > 0 && commas > 0) {
    decimal = body[body.find_last_of(".,")];
    group = decimal == '.' ? ',' : '.';
    if ((decimal == '.' ? dots : commas) != 1) return std::nullopt;
  } else if (dots + commas > 1) {
    group = dots > 0 ? '.' : ',';
  } else if (dots + commas == 1) {
    const char mark = dots > 0 ? '.' : ',';
    const size_t before = body.find(mark);
    const size_t after = body.size() - before - 1;
    const bool thousands = before >= 1 && before <= 3 && body.front() != '0' && after == 3;
    (thousands ? group : decimal) = mark;
  }

  std::string_view whole = body;
  std::string_view fraction;
  if (decimal != 0) {
    const size_t at = body.find(decimal);
    whole = body.substr(0, at);
    fraction = body.substr(at + 1);
  }
  std::string number = negative ? "-" : "";
  if (group != 0) {
    auto digits = ungroup(whole, group);
    if (!digits) return std::nullopt;
    number += *digits;
  } else {
    number += whole;
  }
  if (decimal != 0) {
    number += '.';
    number += fraction;
  }

  double value = 0;
  if (!read_decimal_text(number, value) || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace sokara::banking

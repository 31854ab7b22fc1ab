#include "banking/amount.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/decimal_text.h"
#include "core/unicode.h"
#include "core/utf8.h"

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
  // The sign as written: a minus before or after the digits (any of the dashes a sheet may print for one), the
  // digits between parentheses, or "DR" beside them; the words beside them: a currency, "DR" or "CR".
  std::string kept;
  bool any_digit = false;
  bool opened = false;  // "(" before the first digit
  bool closed = false;  // ")" after the last one
  bool debit_word = false;
  bool other_word = false;
  std::string word;
  const auto end_word = [&] {
    if (word.empty()) return;
    const std::string folded = fold_case_and_marks(word);
    if (folded == "dr") {
      debit_word = true;
    } else if (folded != "cr" && folded != "vnd" && folded != "d" && folded != "dong") {
      other_word = true;
    }
    word.clear();
  };
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    const std::string_view bytes = text.substr(pos, c.length);
    pos += c.length;
    const char32_t v = c.value;
    if (v >= U'0' && v <= U'9') {
      end_word();
      kept += static_cast<char>(v);
      any_digit = true;
      closed = false;
    } else if (v == U'.' || v == U',') {
      end_word();
      kept += static_cast<char>(v);
    } else if (v == U'-' || v == U'\u2212' || v == U'\u2012' || v == U'\u2013' || v == U'\uFE63' || v == U'\uFF0D') {
      end_word();
      kept += '-';
    } else if (v == U'(') {
      end_word();
      opened |= !any_digit;
    } else if (v == U')') {
      end_word();
      closed = any_digit;
    } else if (c.valid && is_unicode_alphanumeric(v)) {
      word += bytes;
    } else {
      end_word();  // blanks, "+", the đồng sign and other marks around the digits say nothing
    }
  }
  end_word();
  // Letters that are no currency ("không rõ", "12a3") are no amount; no digit at all (blank, a dash for none) is 0.
  if (other_word) return std::nullopt;
  if (!any_digit) return 0.0;
  std::string_view body = kept;
  bool negative = opened && closed;
  if (body.front() == '-') {
    negative = true;
    body.remove_prefix(1);
  }
  if (!body.empty() && body.back() == '-') {
    negative = true;
    body.remove_suffix(1);
  }
  if (body.find('-') != std::string_view::npos) return std::nullopt;
  negative |= debit_word;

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

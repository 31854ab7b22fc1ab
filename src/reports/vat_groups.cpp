/*
 * Sorts VAT rates as written on goods lines into group codes, and formats the period and dates for
 * the listings. A rate is first normalised into two spellings, one keeping its inner blanks for
 * phrase matching and one stripped for numbers; vat_rate_group decides from both, and
 * vat_rate_percent asks it first so that KCT counts as a rate of 0. The group codes double as
 * indexes into the label and heading tables. Nothing here keeps state, and text that fits no rule
 * gives a fallback value instead of an error.
 */
#include "reports/vat_groups.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "core/decimal_text.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "goods_lines/goods_lines.h"

namespace sokara::reports {

namespace {

// A number of decimal digits, a leading "+" accepted.
std::optional<int> whole_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a minus sign itself, so the front is checked as well, and "+-5" fails too.
  // Trailing characters, an empty text and a value too large for int all give none; empty() is
  // tested before front(), which needs a character.
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || text.front() == '-') {
    return std::nullopt;
  }
  return value;
}

std::string shown_day(std::string_view date) {
  // Cut by position without checking the digits, so a time after the tenth character is dropped:
  // "2024-03-15T08:00" gives "15/03/2024".
  if (date.size() < 10) return std::string(date);
  return fmt::format("{}/{}/{}", date.substr(8, 2), date.substr(5, 2), date.substr(0, 4));
}

// The rate lower-cased and trimmed (s), and the same without "%" and blanks, a comma read as a point (t).
struct NormalisedRate {
  std::string s, t;
};

NormalisedRate normalise(std::string_view rate_text) {
  NormalisedRate n{to_lower_full(trim_unicode_space(rate_text)), {}};
  for (char c : n.s) {
    // "8,5 %" leaves "8,5 %" in s and "8.5" in t.
    if (c == '%' || c == ' ') continue;
    n.t.push_back(c == ',' ? '.' : c);
  }
  return n;
}

}  // namespace

int vat_rate_group(std::string_view rate_text) {
  const auto [s, t] = normalise(rate_text);
  if (t.empty()) return kGroupUnclassified;
  // The two phrases are looked up in s because t has lost the blank between their words; "kct" may
  // stand anywhere in t.
  if (t.find("kct") != std::string::npos || s.find("không chịu") != std::string::npos ||
      s.find("khong chiu") != std::string::npos || t == "kkknt") {
    return kGroupKct;
  }
  // A number near none of the four rates falls through to the prefix tests below: 8.5 is not
  // within 0.01 of 8 but starts with "8.", so it joins the 8% group, while 15 ends unclassified.
  if (double v = 0; read_decimal_text(t, v)) {
    if (std::fabs(v) < 0.01) return kGroupZero;
    if (std::fabs(v - 5) < 0.01) return kGroupFive;
    if (std::fabs(v - 8) < 0.01) return kGroupEight;
    if (std::fabs(v - 10) < 0.01) return kGroupTen;
  }
  if (t.size() == 1) {
    return t == "0" ? kGroupZero : t == "5" ? kGroupFive : t == "8" ? kGroupEight : kGroupUnclassified;
  }
  if (t.starts_with("0.")) return kGroupZero;
  if (t.starts_with("5.")) return kGroupFive;
  if (t.starts_with("8.")) return kGroupEight;
  if (t == "10" || (t.size() >= 3 && t.starts_with("10."))) return kGroupTen;
  return kGroupUnclassified;
}

std::optional<double> vat_rate_percent(std::string_view rate_text) {
  // Asked before the fraction is read, so that a KCT text, which holds no number, gives 0 and not
  // none.
  if (vat_rate_group(rate_text) == kGroupKct) return 0.0;
  const std::optional<double> fraction = goods_lines::vat_rate_fraction(rate_text);
  if (!fraction) return std::nullopt;
  const double percent = *fraction * 100;
  const double whole = std::round(percent);
  // Multiplying by 100 can leave binary noise: 0.07 * 100 comes out slightly above 7 and is
  // returned as exactly 7.
  return std::fabs(percent - whole) < 1e-9 ? whole : percent;
}

std::string_view vat_group_label(int group) {
  // Indexed by group code, so the order must follow the kGroup constants; kGroupUnclassified
  // equals kClassifiedGroups and therefore gets the empty text.
  static constexpr std::string_view kLabels[] = {"KCT", "0%", "5%", "8%", "10%"};
  return group >= 0 && group < kClassifiedGroups ? kLabels[group] : std::string_view();
}

std::string_view vat_group_heading(int group) {
  static constexpr std::string_view kHeadings[] = {
      "1. Hàng hoá, dịch vụ không chịu thuế GTGT:", "2. Hàng hoá, dịch vụ chịu thuế suất thuế GTGT 0%:",
      "3. Hàng hoá, dịch vụ chịu thuế suất thuế GTGT 5%:", "4. Hàng hoá, dịch vụ chịu thuế suất thuế GTGT 8%:",
      "5. Hàng hoá, dịch vụ chịu thuế suất thuế GTGT 10%:"};
  return group >= 0 && group < kClassifiedGroups ? kHeadings[group] : std::string_view();
}

std::string tax_period_text(std::string_view tu_ngay, std::string_view den_ngay) {
  if (tu_ngay.size() >= 10 && den_ngay.size() >= 10) {
    const auto y1 = whole_number(tu_ngay.substr(0, 4)), m1 = whole_number(tu_ngay.substr(5, 2));
    const auto y2 = whole_number(den_ngay.substr(0, 4)), m2 = whole_number(den_ngay.substr(5, 2));
    // A period across two years, or with a year or month that is not a number, is printed as a
    // range.
    if (y1 && m1 && y2 && m2 && *y1 == *y2) {
      for (int q = 1; q <= 4; ++q) {
        // For q = 2 the months must be 4 and 6, giving "Quý 2". January to December matches no
        // quarter and no single month, so it falls to the range text.
        if (*m1 == 3 * q - 2 && *m2 == 3 * q) return fmt::format("Quý {} năm {}", q, *y1);
      }
      if (*m1 == *m2) return fmt::format("Tháng {:02} năm {}", *m1, *y1);
    }
  }
  return fmt::format("Từ {} đến {}", shown_day(tu_ngay), shown_day(den_ngay));
}

std::string day_month_year(const std::optional<std::string>& ngay_hd) {
  return ngay_hd ? shown_day(*ngay_hd) : std::string();
}

}  // namespace sokara::reports

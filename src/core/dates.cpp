/*
 * Turns date text into checked calendar dates and back. The stored-form functions all rest on one
 * loose parser: parse_iso_date checks the fixed layout first and then hands over to parse_date,
 * and the display functions use it to decide whether to reformat a text or return it unchanged.
 * Bad input yields an empty optional or the original text.
 */
#include "core/dates.h"

#include <cstdio>

namespace sokara {

namespace {

// Reads `min`..`max` ASCII digits at `pos`; moves `pos` past them.
std::optional<int> read_digits(std::string_view text, size_t& pos, size_t min, size_t max) {
  int value = 0;
  size_t count = 0;
  // Stops at `max` digits even when more follow, so for "123/4/2024" the day reads as 12 and the
  // next read_mark fails on the '3'.
  while (pos < text.size() && count < max && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  if (count < min) return std::nullopt;
  return value;
}

bool read_mark(std::string_view text, size_t& pos, char mark) {
  if (pos >= text.size() || text[pos] != mark) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<std::chrono::year_month_day> parse_date(std::string_view text, DateForm form) {
  size_t pos = 0;
  std::optional<int> day, month, year;
  switch (form) {
    case DateForm::DayMonthYearSlash:
    case DateForm::DayMonthYearDash: {
      const char mark = form == DateForm::DayMonthYearSlash ? '/' : '-';
      day = read_digits(text, pos, 1, 2);
      if (!day || !read_mark(text, pos, mark)) return std::nullopt;
      month = read_digits(text, pos, 1, 2);
      if (!month || !read_mark(text, pos, mark)) return std::nullopt;
      year = read_digits(text, pos, 4, 4);
      break;
    }
    case DateForm::YearMonthDay:
      year = read_digits(text, pos, 4, 4);
      if (!year || !read_mark(text, pos, '-')) return std::nullopt;
      month = read_digits(text, pos, 1, 2);
      if (!month || !read_mark(text, pos, '-')) return std::nullopt;
      day = read_digits(text, pos, 1, 2);
      break;
  }
  // A missing last field is caught here, as is trailing text: "5/3/20245" leaves `pos` one short
  // of the end.
  if (!day || !month || !year || pos != text.size()) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // The digit counts alone let through day 0, month 13 or 31/02; ok() rejects them, knowing month
  // lengths and leap years.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text) {
  // The loose reader takes one-digit months and days; the stored form has exactly ten characters.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  return parse_date(text, DateForm::YearMonthDay);
}

bool is_iso_date(std::string_view text) { return parse_iso_date(text).has_value(); }

std::string iso_date(std::chrono::year_month_day date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

std::string shown_date(std::string_view iso) {
  const auto date = parse_iso_date(iso);
  if (!date) return std::string(iso);
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date->day()),
                static_cast<unsigned>(date->month()), static_cast<int>(date->year()));
  return text;
}

std::string shown_month(std::string_view year_month) {
  // Adding "-01" lets the full date check judge the month: "2024-03" is tested as "2024-03-01" and
  // shown as "03/2024", while "2024-13" comes back unchanged.
  if (year_month.size() != 7 || !parse_iso_date(std::string(year_month) + "-01")) return std::string(year_month);
  return std::string(year_month.substr(5, 2)) + "/" + std::string(year_month.substr(0, 4));
}

int64_t days_between(std::chrono::year_month_day from, std::chrono::year_month_day to) {
  // Counting in serial days crosses month ends and leap days correctly: 2024-02-28 to 2024-03-01
  // gives 2.
  return (std::chrono::sys_days{to} - std::chrono::sys_days{from}).count();
}

}  // namespace sokara

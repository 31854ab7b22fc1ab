// Calendar dates, the one reader and writer of them: the exact stored form "YYYY-MM-DD", the looser forms that
// statements and portals write, and whole days between two dates.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sokara {

// The written forms of a date: day and month of one or two digits, the year of four.
enum class DateForm {
  DayMonthYearSlash,  // 5/3/2024, 05/03/2024
  YearMonthDay,       // 2024-03-05, 2024-3-5
  DayMonthYearDash,   // 05-03-2024
};

// The date written in `text` in the form `form`, when the form takes the whole text (no blanks, nothing after) and
// names a real calendar day (31/02/2024 does not).
std::optional<std::chrono::year_month_day> parse_date(std::string_view text, DateForm form);

// The date of `text` when it is exactly "YYYY-MM-DD" (two-digit month and day, nothing before or after) and names a
// real calendar day: the form dates are stored, compared and passed in.
std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text);

// Whether `text` is exactly a calendar date "YYYY-MM-DD" (see parse_iso_date).
bool is_iso_date(std::string_view text);

// The date as "YYYY-MM-DD".
std::string iso_date(std::chrono::year_month_day date);

// A stored date "YYYY-MM-DD" as users read it, "dd/mm/yyyy"; any other text unchanged.
std::string shown_date(std::string_view iso);

// A stored month "YYYY-MM" as users read it, "mm/yyyy"; any other text unchanged.
std::string shown_month(std::string_view year_month);

// Calendar days from `from` to `to`: negative when `to` comes first.
int64_t days_between(std::chrono::year_month_day from, std::chrono::year_month_day to);

}  // namespace sokara

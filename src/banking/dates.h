// Calendar dates as the banking, debt and stock reports read and write them: the three written forms of a date,
// the text "YYYY-MM-DD", and whole days between two dates.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sokara::banking {

// The written forms of a date: day and month of one or two digits, the year of four.
enum class DateForm {
  DayMonthYearSlash,  // 5/3/2024, 05/03/2024
  YearMonthDay,       // 2024-03-05, 2024-3-5
  DayMonthYearDash,   // 05-03-2024
};

// The date written in `text` in the form `form`, when the form takes the whole text (no blanks, nothing after) and
// names a real calendar day (31/02/2024 does not).
std::optional<std::chrono::year_month_day> parse_date(std::string_view text, DateForm form);

// The date as "YYYY-MM-DD".
std::string iso_date(std::chrono::year_month_day date);

// Calendar days from `from` to `to`: negative when `to` comes first.
int64_t days_between(std::chrono::year_month_day from, std::chrono::year_month_day to);

}  // namespace sokara::banking

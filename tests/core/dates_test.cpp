/*
 * Pins how date texts are read, compared and shown. The strict stored form is driven by a table
 * that puts the same text through the yes/no check and the parser, so the two cannot drift apart.
 * The other tests cover parsing by a named form, signed day counts, and the day-first display that
 * hands back whatever it cannot read.
 */
#include "core/dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sokara {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

struct IsoCase {
  std::string name;
  std::string text;
  bool is_date;
};

class IsoDateCase : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoDateCase, TakesOnlyTheExactStoredForm) {
  EXPECT_EQ(is_iso_date(GetParam().text), GetParam().is_date) << GetParam().text;
  EXPECT_EQ(parse_iso_date(GetParam().text).has_value(), GetParam().is_date);
}

// The century rows separate the full Gregorian rule from "every fourth year": 2000 divides by 400
// and has a 29 February, 1900 does not.
INSTANTIATE_TEST_SUITE_P(
    Table, IsoDateCase,
    ::testing::Values(IsoCase{"Plain", "2026-12-01", true}, IsoCase{"LeapDay", "2024-02-29", true},
                      IsoCase{"CenturyLeapDay", "2000-02-29", true}, IsoCase{"NoLeapDay", "2023-02-29", false},
                      IsoCase{"CenturyNoLeapDay", "1900-02-29", false}, IsoCase{"NoSuchDay", "2026-02-30", false},
                      IsoCase{"OneDigitDay", "2026-12-1", false}, IsoCase{"OneDigitMonth", "2026-1-01", false},
                      IsoCase{"MonthThirteen", "2026-13-01", false}, IsoCase{"DayZero", "2026-01-00", false},
                      IsoCase{"TimeAfter", "2026-12-01 10:00", false}, IsoCase{"BlankBefore", " 2026-12-01", false},
                      IsoCase{"Slashes", "2026/12/01", false}, IsoCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<IsoCase>& info) { return info.param.name; });

TEST(Dates, FormsAreTriedOnlyAsAsked) {
  EXPECT_EQ(parse_date("2024-03-05", DateForm::DayMonthYearDash), std::nullopt);
  EXPECT_EQ(parse_date("05-03-2024", DateForm::YearMonthDay), std::nullopt);
  EXPECT_EQ(parse_date("05-03-2024", DateForm::DayMonthYearDash), (year_month_day{year{2024}, month{3}, day{5}}));
  // Parsing by form is looser than the stored form: one-digit months and days are taken here,
  // while is_iso_date refuses "2026-12-1".
  EXPECT_EQ(parse_date("2024-3-5", DateForm::YearMonthDay), (year_month_day{year{2024}, month{3}, day{5}}));
}

TEST(Dates, DaysBetweenCountsCalendarDays) {
  const year_month_day a{year{2023}, month{12}, day{31}};
  const year_month_day b{year{2024}, month{3}, day{1}};
  // 1 day to 1 January, 31 through January and 29 through February make 61; a common year would
  // give 60.
  EXPECT_EQ(days_between(a, b), 61);  // 2024 is a leap year
  EXPECT_EQ(days_between(b, a), -61);
  EXPECT_EQ(days_between(a, a), 0);
  EXPECT_EQ(iso_date(b), "2024-03-01");
}

TEST(Dates, ShownDatesAndMonthsReadDayFirstAndLeaveOtherTextAlone) {
  EXPECT_EQ(shown_date("2024-03-05"), "05/03/2024");
  EXPECT_EQ(shown_date("2024-02-30"), "2024-02-30");
  EXPECT_EQ(shown_date("05/03/2024"), "05/03/2024");
  EXPECT_EQ(shown_date(""), "");
  EXPECT_EQ(shown_month("2024-03"), "03/2024");
  EXPECT_EQ(shown_month("2024-13"), "2024-13");
  // A full date is not a month, so it comes back as given instead of being cut to its first seven
  // characters.
  EXPECT_EQ(shown_month("2024-03-05"), "2024-03-05");
}

}  // namespace
}  // namespace sokara

#include "banking/dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "banking/statement_lines.h"

namespace sokara::banking {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

struct Case {
  std::string name;
  std::string text;
  std::optional<std::string> expected;  // as doc_ngay_sao_ke writes it
};

class StatementDateCase : public ::testing::TestWithParam<Case> {};

TEST_P(StatementDateCase, ReadsTheFormsOfTheStatement) {
  const Case& c = GetParam();
  EXPECT_EQ(doc_ngay_sao_ke(c.text), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatementDateCase,
    ::testing::Values(Case{"DaySlash", "05/03/2024", "2024-03-05"}, Case{"ShortDaySlash", "5/3/2024", "2024-03-05"},
                      Case{"Iso", "2024-03-05", "2024-03-05"}, Case{"ShortIso", "2024-3-5", "2024-03-05"},
                      Case{"DayDash", "05-03-2024", "2024-03-05"}, Case{"Blanks", "  05/03/2024\t", "2024-03-05"},
                      Case{"LeapDay", "29/02/2024", "2024-02-29"}, Case{"NoLeapDay", "29/02/2023", std::nullopt},
                      Case{"NoSuchDay", "31/02/2024", std::nullopt}, Case{"MonthThirteen", "01/13/2024", std::nullopt},
                      Case{"TimeAfter", "05/03/2024 10:15", std::nullopt},
                      Case{"TwoDigitYear", "05/03/24", std::nullopt}, Case{"DotForm", "05.03.2024", std::nullopt},
                      Case{"ThreeDigitDay", "005/03/2024", std::nullopt}, Case{"Empty", "", std::nullopt},
                      Case{"Word", "Ngày", std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Dates, FormsAreTriedOnlyAsAsked) {
  EXPECT_EQ(parse_date("2024-03-05", DateForm::DayMonthYearDash), std::nullopt);
  EXPECT_EQ(parse_date("05-03-2024", DateForm::YearMonthDay), std::nullopt);
  EXPECT_EQ(parse_date("05-03-2024", DateForm::DayMonthYearDash), (year_month_day{year{2024}, month{3}, day{5}}));
}

TEST(Dates, DaysBetweenCountsCalendarDays) {
  const year_month_day a{year{2023}, month{12}, day{31}};
  const year_month_day b{year{2024}, month{3}, day{1}};
  EXPECT_EQ(days_between(a, b), 61);  // 2024 is a leap year
  EXPECT_EQ(days_between(b, a), -61);
  EXPECT_EQ(days_between(a, a), 0);
  EXPECT_EQ(iso_date(b), "2024-03-01");
}

}  // namespace
}  // namespace sokara::banking

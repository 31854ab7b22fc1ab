/*
 * Checks that the dates of a bank statement are read into the form YYYY-MM-DD, and that texts
 * which are no real date give no value. One parameterized test passes the text of each table row
 * to doc_ngay_sao_ke and compares the optional result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "banking/statement_lines.h"

namespace sokara::banking {
namespace {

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

// With slashes or dashes the day comes first, so "05/03/2024" is 5 March; a four-digit first field
// means year, month, day. Day and month may have one digit and are padded in the result. The
// calendar is checked, so 29 February passes in 2024 and fails in 2023. An invalid time makes the
// whole text unreadable: "25:00" after a good date gives no value, not the date alone.
INSTANTIATE_TEST_SUITE_P(
    Table, StatementDateCase,
    ::testing::Values(
        Case{"DaySlash", "05/03/2024", "2024-03-05"}, Case{"ShortDaySlash", "5/3/2024", "2024-03-05"},
        Case{"Iso", "2024-03-05", "2024-03-05"}, Case{"ShortIso", "2024-3-5", "2024-03-05"},
        Case{"DayDash", "05-03-2024", "2024-03-05"}, Case{"Blanks", "  05/03/2024\t", "2024-03-05"},
        Case{"LeapDay", "29/02/2024", "2024-02-29"}, Case{"NoLeapDay", "29/02/2023", std::nullopt},
        Case{"NoSuchDay", "31/02/2024", std::nullopt}, Case{"MonthThirteen", "01/13/2024", std::nullopt},
        // A date with its time is that day; what follows a date must be a time.
        Case{"TimeAfter", "05/03/2024 10:15", "2024-03-05"}, Case{"SecondsAfter", "09/03/2024 23:59:59", "2024-03-09"},
        Case{"IsoDateTime", "2024-03-09T10:15:00", "2024-03-09"},
        Case{"FractionAndLineBreak", "09-03-2024\n08:00:00.123", "2024-03-09"},
        Case{"TwelveHour", "9/3/2024 10:15 PM", "2024-03-09"}, Case{"NoSuchHour", "05/03/2024 25:00", std::nullopt},
        Case{"WordsAfter", "05/03/2024 Phí SMS", std::nullopt},
        Case{"TimeOfNoSuchDay", "31/02/2024 10:15", std::nullopt}, Case{"TwoDigitYear", "05/03/24", std::nullopt},
        Case{"DotForm", "05.03.2024", std::nullopt}, Case{"ThreeDigitDay", "005/03/2024", std::nullopt},
        Case{"Empty", "", std::nullopt}, Case{"Word", "Ngày", std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::banking

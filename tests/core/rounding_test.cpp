/*
 * Checks three ways to round a double to a whole number: whole_amount_text gives text with ties to
 * even, round_half_even the same rule as a number, and round_half_away_from_zero moves ties
 * outwards. The numeric functions are run under a changed floating-point rounding mode, which must
 * not affect them.
 */
#include "core/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>

#include "support/case_name.h"

namespace sokara {
namespace {

struct Case {
  std::string name;
  double value;
  std::string text;
};

class WholeAmount : public ::testing::TestWithParam<Case> {};

TEST_P(WholeAmount, RoundsHalfToEvenAndPrintsPlainDecimal) {
  EXPECT_EQ(whole_amount_text(GetParam().value), GetParam().text);
}

// 0.49999999999999994 is the last double below 0.5; adding 0.5 and cutting off the fraction would
// wrongly give 1. 1e20 does not fit a 64-bit integer, so the text cannot be made through one.
// Results that round to zero lose their minus sign, and NaN and infinities give "0".
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeAmount,
    ::testing::Values(Case{"TieDownToEven", 2.5, "2"}, Case{"TieUpToEven", 3.5, "4"},
                      Case{"NegativeTieToEven", -2.5, "-2"}, Case{"NegativeTieUp", -3.5, "-4"},
                      Case{"TieOfFiling", 1234.5, "1234"}, Case{"OtherTieOfFiling", 1235.5, "1236"},
                      Case{"BelowHalf", 0.4, "0"}, Case{"NegativeBelowHalfIsZero", -0.4, "0"},
                      Case{"NegativeZero", -0.0, "0"}, Case{"JustBelowHalf", 0.49999999999999994, "0"},
                      Case{"JustAboveHalf", 2.5000000000000004, "3"}, Case{"Whole", 1500000.0, "1500000"},
                      Case{"NegativeWhole", -750000.0, "-750000"}, Case{"BeyondInt64", 1e20, "100000000000000000000"},
                      Case{"LargestExactOdd", 9007199254740991.0, "9007199254740991"},
                      Case{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "0"},
                      Case{"Infinite", -std::numeric_limits<double>::infinity(), "0"}),
    [](const ::testing::TestParamInfo<Case>& info) { return testing::case_name(info.param.name); });

struct AwayCase {
  std::string name;
  double value;
  double rounded;
};

class RoundHalfAway : public ::testing::TestWithParam<AwayCase> {};

TEST_P(RoundHalfAway, TiesGoAwayFromZero) {
  const int saved = std::fegetround();
  // In this mode std::nearbyint would turn 2.5 into 2, not 3.
  std::fesetround(FE_DOWNWARD);  // the thread's rounding mode changes nothing
  const double rounded = round_half_away_from_zero(GetParam().value);
  // Restored before the check, so that neither the comparison nor later tests run in the changed
  // mode.
  std::fesetround(saved);
  EXPECT_EQ(rounded, GetParam().rounded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundHalfAway,
    ::testing::Values(AwayCase{"TieUp", 2.5, 3}, AwayCase{"OddTieUp", 3.5, 4}, AwayCase{"NegativeTie", -2.5, -3},
                      AwayCase{"ReductionOfAppendix", 24691.34, 24691},
                      AwayCase{"JustBelowHalf", 0.49999999999999994, 0}, AwayCase{"Whole", 120000, 120000},
                      AwayCase{"LargeWhole", 9007199254740991.0, 9007199254740991.0}),
    [](const ::testing::TestParamInfo<AwayCase>& info) { return testing::case_name(info.param.name); });

TEST(RoundHalfEven, IgnoresTheThreadsRoundingMode) {
  const int saved = std::fegetround();
  // Here std::nearbyint would give 3 for 2.5, so the positive tie is the telling one; -2.5 gives
  // -2 either way.
  std::fesetround(FE_UPWARD);
  const double down = round_half_even(2.5);
  const double neg = round_half_even(-2.5);
  std::fesetround(saved);
  EXPECT_EQ(down, 2.0);
  EXPECT_EQ(neg, -2.0);
}

}  // namespace
}  // namespace sokara

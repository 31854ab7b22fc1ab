/*
 * Checks how a double is written the Vietnamese way, with dots between groups of three digits and
 * a comma before decimals, once rounded to a whole amount and once with its decimals.
 */
#include "core/vn_numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/case_name.h"

namespace sokara {
namespace {

struct Case {
  std::string name;
  double value;
  std::string amount;   // vn_whole_amount
  std::string decimal;  // vn_decimal
};

class VnNumbers : public ::testing::TestWithParam<Case> {};

TEST_P(VnNumbers, GroupByDotsInThreesWithACommaBeforeDecimals) {
  EXPECT_EQ(vn_whole_amount(GetParam().value), GetParam().amount);
  EXPECT_EQ(vn_decimal(GetParam().value), GetParam().decimal);
}

// Halves round to the even neighbour: 2.5 gives 2, and -1234567.5 gives -1.234.568, as 8 is even.
// Not-a-number is written as 0 by both functions.
INSTANTIATE_TEST_SUITE_P(Cases, VnNumbers,
                         ::testing::Values(Case{"UnitPriceWithCents", 1878966.75, "1.878.967", "1.878.966,75"},
                                           Case{"HalfGoesToEven", 2.5, "2", "2,5"},
                                           Case{"BelowAThousand", 999, "999", "999"},
                                           Case{"ExactlyAThousand", 1000, "1.000", "1.000"}, Case{"Zero", 0, "0", "0"},
                                           Case{"Negative", -1234567.5, "-1.234.568", "-1.234.567,5"},
                                           Case{"BillionsWhole", 12345678901, "12.345.678.901", "12.345.678.901"},
                                           Case{"SmallFraction", 0.125, "0", "0,125"},
                                           Case{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "0", "0"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Inside sokara, testing names sokara::testing, so GoogleTest's own
                           // namespace needs the leading colons.
                           return testing::case_name(info.param.name);
                         });

}  // namespace
}  // namespace sokara

/*
 * Checks that plain_decimal writes a double with the fewest digits that identify it and no
 * exponent, whatever the process locale. A table covers ordinary, extreme and non-finite values,
 * and a separate test switches the locale around one call.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <limits>
#include <string>

namespace sokara {
namespace {

struct Case {
  std::string name;
  double value;
  std::string expected;
};

class PlainDecimalCase : public ::testing::TestWithParam<Case> {};

TEST_P(PlainDecimalCase, WritesTheShortestDecimalWithoutExponent) {
  EXPECT_EQ(plain_decimal(GetParam().value), GetParam().expected);
}

// Exponents are spelled out as zeros: 1e-7 gives 0.0000001. Whole values carry no point, unlike in
// the JSON writer.
INSTANTIATE_TEST_SUITE_P(Table, PlainDecimalCase,
                         ::testing::Values(Case{"Whole", 1500000, "1500000"}, Case{"Zero", 0, "0"},
                                           Case{"Negative", -11000, "-11000"},
                                           Case{"Fraction", 1234567.89, "1234567.89"}, Case{"Tenth", 0.1, "0.1"},
                                           Case{"Tiny", 1e-7, "0.0000001"},
                                           Case{"Huge", 1e21, "1000000000000000000000"},
                                           Case{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                           Case{"Infinity", -std::numeric_limits<double>::infinity(), "-inf"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(PlainDecimal, IgnoresTheLocale) {
  // A locale with a decimal comma, where the machine has one; the text must not change either way.
  const bool switched = setlocale(LC_ALL, "vi_VN.UTF-8") || setlocale(LC_ALL, "de_DE.UTF-8");
  // Under either locale, printf-style formatting would give 2,5.
  EXPECT_EQ(plain_decimal(2.5), "2.5");
  // The locale belongs to the whole process, so leaving it switched could change later tests.
  if (switched) setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace sokara

/*
 * Checks both directions between decimal text and double. Reading goes through a table of accepted
 * and refused spellings, with NaN tested apart; writing goes through a table of values whose text
 * must have no exponent. A last test switches the process locale to show that the written decimal
 * point does not follow it.
 */
#include "core/decimal_text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <limits>
#include <string>

namespace sokara {
namespace {

// For rows with reads false, value is never compared; the test expects its own starting number
// instead.
struct Case {
  std::string name;
  std::string text;
  bool reads;
  double value;
};

class DecimalText : public ::testing::TestWithParam<Case> {};

TEST_P(DecimalText, ReadsOnlyAWholeDecimalNumber) {
  // A start value that no row expects, so a refused text that still wrote to the output would show
  // up, even if it wrote 0.
  double value = -42;
  EXPECT_EQ(read_decimal_text(GetParam().text, value), GetParam().reads);
  EXPECT_EQ(value, GetParam().reads ? GetParam().value : -42) << "a text that does not read leaves the value alone";
}

// Numbers out of double's range still read: "1e999" gives infinity and "-1e-999" gives zero.
// Refusal is for spelling alone, such as a comma, a blank, a second sign or an exponent without
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalText,
    ::testing::Values(Case{"Integer", "300", true, 300}, Case{"NegativeFraction", "-1.5", true, -1.5},
                      Case{"PlusSign", "+2", true, 2}, Case{"NoIntegerDigits", ".5", true, 0.5},
                      Case{"NoFractionDigits", "5.", true, 5}, Case{"Exponent", "1e3", true, 1000},
                      Case{"NegativeExponent", "1E-2", true, 0.01}, Case{"Overflow", "1e999", true, INFINITY},
                      Case{"Underflow", "-1e-999", true, -0.0}, Case{"Infinity", "-Infinity", true, -INFINITY},
                      Case{"Comma", "1,5", false, 0}, Case{"TwoDots", "1.2.3", false, 0},
                      Case{"InnerBlank", "1 000", false, 0}, Case{"LeadingBlank", " 1", false, 0},
                      Case{"CurrencySign", "₫100", false, 0}, Case{"Empty", "", false, 0},
                      Case{"LonePoint", ".", false, 0}, Case{"ExponentWithoutDigits", "1e", false, 0},
                      Case{"SignsTwice", "+-1", false, 0}, Case{"Hex", "0x10", false, 0},
                      Case{"NanWithPayload", "nan(1)", false, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Kept out of the table because NaN is unequal to itself, so EXPECT_EQ could not confirm it.
TEST(DecimalText, ReadsNotANumberInAnyCase) {
  double value = 0;
  EXPECT_TRUE(read_decimal_text("NaN", value) && std::isnan(value));
  EXPECT_TRUE(read_decimal_text("-nan", value) && std::isnan(value));
}

struct PlainCase {
  std::string name;
  double value;
  std::string expected;
};

class PlainDecimalCase : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainDecimalCase, WritesTheShortestDecimalWithoutExponent) {
  EXPECT_EQ(plain_decimal(GetParam().value), GetParam().expected);
}

// 1e-7 and 1e21 are values that general-purpose formatting usually writes with an exponent; here
// they must come out digit by digit. The non-finite values have fixed spellings too, "NaN" and
// "-inf".
INSTANTIATE_TEST_SUITE_P(Table, PlainDecimalCase,
                         ::testing::Values(PlainCase{"Whole", 1500000, "1500000"}, PlainCase{"Zero", 0, "0"},
                                           PlainCase{"Negative", -11000, "-11000"},
                                           PlainCase{"Fraction", 1234567.89, "1234567.89"},
                                           PlainCase{"Tenth", 0.1, "0.1"}, PlainCase{"Tiny", 1e-7, "0.0000001"},
                                           PlainCase{"Huge", 1e21, "1000000000000000000000"},
                                           PlainCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                           PlainCase{"Infinity", -std::numeric_limits<double>::infinity(), "-inf"}),
                         [](const ::testing::TestParamInfo<PlainCase>& info) { return info.param.name; });

TEST(PlainDecimal, IgnoresTheLocale) {
  // A locale with a decimal comma, where the machine has one; the text must not change either way.
  const bool switched = setlocale(LC_ALL, "vi_VN.UTF-8") || setlocale(LC_ALL, "de_DE.UTF-8");
  // Formatting that obeyed a decimal-comma locale would give "2,5" here.
  EXPECT_EQ(plain_decimal(2.5), "2.5");
  // setlocale acts on the whole process, so the "C" locale a program starts in is put back for the
  // tests that follow.
  if (switched) setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace sokara

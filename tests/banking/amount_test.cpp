/*
 * Checks how an amount written in a bank statement is read as a number, and how the simpler
 * character filter reduces such a text. The reader has to decide whether a point or comma groups
 * thousands or starts decimals, find the sign in several notations, and refuse texts that are no
 * amount. The table gives one text and its expected value per case, with no value standing for a
 * refusal, which differs from an amount of 0.
 */
#include "banking/amount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sokara::banking {
namespace {

struct Case {
  std::string name;
  std::string text;
  std::optional<double> expected;  // none: digits that read as no amount
};

class AmountCase : public ::testing::TestWithParam<Case> {};

TEST_P(AmountCase, ReadsTheAmountWritten) {
  const Case& c = GetParam();
  // The optionals are compared exactly, without a tolerance, so a decimal amount must come out as
  // the very double its literal gives.
  EXPECT_EQ(read_statement_amount(c.text), c.expected) << c.text;
}

// With both marks present, the last one is the decimal mark. A single mark before exactly three
// digits groups thousands, so "500.000" is 500000, unless the digits before it rule that out:
// "0.500" is 0.5 and "1234.567" keeps its decimals. Several minus notations in one text count
// once, so "(-250)" is -250 and not 250. Without digits, "VND" or a bare mark is 0, but other
// words such as "không có" give no amount.
INSTANTIATE_TEST_SUITE_P(
    Table, AmountCase,
    ::testing::Values(
        // Grouped thousands, Vietnamese and English, with and without decimals.
        Case{"MillionDotGroups", "1.000.000", 1000000}, Case{"MillionCommaGroups", "1,000,000", 1000000},
        Case{"NegativeDotGroupsCommaDecimals", "-1.500.000,00", -1500000},
        Case{"DotGroupsCommaDecimals", "1.234.567,89", 1234567.89},
        Case{"CommaGroupsDotDecimals", "1,234,567.89", 1234567.89}, Case{"OneDotGroup", "500.000", 500000},
        Case{"OneCommaGroup", "1,000", 1000}, Case{"BalanceOfTheTabStatement", "9.989.000,00", 9989000},
        Case{"CommaGroupsDotZeroDecimals", "VND 1,500,000.00", 1500000},
        Case{"GroupsThenBareDecimalComma", "1.000,", 1000},
        // A single mark that cannot be grouping is the decimal mark.
        Case{"DecimalPoint", "1.5", 1.5}, Case{"DecimalComma", "1234,5", 1234.5}, Case{"ShortDecimalComma", "1,5", 1.5},
        Case{"LeadingZeroBeforeThreeDecimals", "0.500", 0.5},
        Case{"FourDigitsBeforeThreeDecimals", "1234.567", 1234.567}, Case{"DecimalWithoutWholePart", ".5", 0.5},
        // Decorations around the digits.
        Case{"PlainDigits", "2500000", 2500000}, Case{"CurrencyCodeAfter", "2500000 VND", 2500000},
        Case{"DongSignAfter", "5.000.000đ", 5000000}, Case{"BlanksBetweenGroups", "1 500 000", 1500000},
        Case{"PlusSign", "+2.500.000", 2500000}, Case{"NegativeOneDotGroup", "-11.000", -11000},
        Case{"NoBreakSpaceGroups", "1\u00a0500\u00a0000", 1500000}, Case{"DongWord", "250.000 đồng", 250000},
        Case{"CreditWord", "1,000,000 CR", 1000000},
        // Negatives as accountants and sheets write them.
        Case{"Parentheses", "(250000)", -250000}, Case{"ParenthesesGrouped", "(250.000)", -250000},
        Case{"ParenthesesWithDecimals", "(1.000,00)", -1000}, Case{"ParenthesesAndCurrency", "(200.000) VND", -200000},
        Case{"UnicodeMinus", "\u2212250000", -250000}, Case{"EnDash", "\u2013250.000", -250000},
        Case{"TrailingMinus", "250000-", -250000}, Case{"TrailingMinusGrouped", "1.000-", -1000},
        Case{"DebitWord", "250,000 DR", -250000}, Case{"MinusAndParentheses", "(-250)", -250},
        // No digit is 0; digits that cannot be read, or words that are no currency, are no amount.
        Case{"EmptyText", "", 0}, Case{"MinusOnly", "-", 0}, Case{"PointOnly", ".", 0}, Case{"CurrencyAlone", "VND", 0},
        Case{"LettersOnly", "không có", std::nullopt}, Case{"Unclear", "không rõ", std::nullopt},
        Case{"LetterAmongDigits", "12a3", std::nullopt}, Case{"OtherCurrency", "1,000 USD", std::nullopt},
        Case{"MinusBothEnds", "-1000-", -1000}, Case{"TwoNumbers", "1.000-2.000", std::nullopt},
        Case{"GroupOfTwoDigits", "1.00.000", std::nullopt}, Case{"GroupOfFourDigits", "1,0000,000", std::nullopt},
        Case{"DecimalMarkTwice", "1.000,000,00", std::nullopt}, Case{"LongFirstGroup", "1234.567.890", std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The filter only drops characters and does not judge the result. "12a3" becomes "123" here, while
// read_statement_amount refuses the same text. Parentheses are dropped as well, so a negative
// written only with them would lose its sign; in the first case the minus is written out and
// stays.
TEST(AmountFilter, KeepsDigitsMarksAndMinusInOrder) {
  EXPECT_EQ(loc_ky_tu_so_tien(" (-1.500.000,00 VND)+ "), "-1.500.000,00");
  EXPECT_EQ(loc_ky_tu_so_tien("Số tiền: 12a3"), "123");
}

}  // namespace
}  // namespace sokara::banking

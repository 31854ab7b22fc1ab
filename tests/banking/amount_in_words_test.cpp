/*
 * Checks the spelling of whole đồng amounts in Vietnamese words and the rounding that turns a
 * floating-point amount into whole đồng. The spelling is a table of named cases run through one
 * parameterized test; the rounding has a test of its own. Both are taken to the limits of int64_t,
 * where negating or converting a value could overflow.
 */
#include "banking/amount_in_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace sokara::banking {
namespace {

struct Case {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters
  // and digits.
  std::string name;
  int64_t amount;
  std::string words;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AmountInWords : public ::testing::TestWithParam<Case> {};

TEST_P(AmountInWords, SpellsTheAmount) { EXPECT_EQ(so_tien_bang_chu(GetParam().amount), GetParam().words); }

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The small numbers cover words that change with position: 1 is "một" in 11 but "mốt" in 21, and 5
// is "lăm" in 15 but "năm" after "lẻ" in 105. A lower group below one hundred gets "không trăm",
// as in 1'001, while a group of zeros is left out, as in 21'000. Int64Min has a magnitude one
// above kMax, so its sign cannot be dropped by negating it as int64_t.
INSTANTIATE_TEST_SUITE_P(
    Table, AmountInWords,
    ::testing::Values(
        Case{"Zero", 0, "Không đồng"}, Case{"One", 1, "Một đồng chẵn"}, Case{"Four", 4, "Bốn đồng chẵn"},
        Case{"Ten", 10, "Mười đồng chẵn"}, Case{"Eleven", 11, "Mười một đồng chẵn"},
        Case{"Fifteen", 15, "Mười lăm đồng chẵn"}, Case{"Twenty", 20, "Hai mươi đồng chẵn"},
        Case{"TwentyOne", 21, "Hai mươi mốt đồng chẵn"}, Case{"TwentyFour", 24, "Hai mươi bốn đồng chẵn"},
        Case{"TwentyFive", 25, "Hai mươi lăm đồng chẵn"}, Case{"OneHundredOne", 101, "Một trăm lẻ một đồng chẵn"},
        Case{"OneHundredFive", 105, "Một trăm lẻ năm đồng chẵn"},
        Case{"OneHundredFifteen", 115, "Một trăm mười lăm đồng chẵn"},
        Case{"OneHundredEleven", 111, "Một trăm mười một đồng chẵn"},
        Case{"ThousandOne", 1'001, "Một nghìn không trăm lẻ một đồng chẵn"},
        Case{"ThousandTwentyOne", 1'021, "Một nghìn không trăm hai mươi mốt đồng chẵn"},
        Case{"ThousandTen", 1'010, "Một nghìn không trăm mười đồng chẵn"},
        Case{"TwentyOneThousand", 21'000, "Hai mươi mốt nghìn đồng chẵn"},
        Case{"MillionFive", 1'000'005, "Một triệu không trăm lẻ năm đồng chẵn"},
        Case{"TwentyFiveMillion", 25'000'000, "Hai mươi lăm triệu đồng chẵn"},
        Case{"SixteenMillionFiveHundredThousand", 16'500'000, "Mười sáu triệu năm trăm nghìn đồng chẵn"},
        Case{"BillionLowerGroupsBelowHundred", 2'000'005'041,
             "Hai tỷ không trăm lẻ năm nghìn không trăm bốn mươi mốt đồng chẵn"},
        Case{"ThousandBillionFiveHundredBillion", 1'500'000'000'000, "Một nghìn tỷ năm trăm tỷ đồng chẵn"},
        Case{"Largest", 999'999'999'999'999,
             "Chín trăm chín mươi chín nghìn tỷ chín trăm chín mươi chín tỷ chín trăm chín mươi chín triệu chín trăm "
             "chín mươi chín nghìn chín trăm chín mươi chín đồng chẵn"},
        Case{"NegativeDropsTheSign", -5'000, "Năm nghìn đồng chẵn"},
        // Beyond the last group name the digits are written, never a wrong or cut amount.
        Case{"TenToTheFifteen", 1'000'000'000'000'000, "1.000.000.000.000.000 đồng chẵn"},
        Case{"Int64Max", kMax, "9.223.372.036.854.775.807 đồng chẵn"},
        Case{"Int64Min", kMin, "9.223.372.036.854.775.808 đồng chẵn"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(RoundToDong, HalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(rounded_whole_dong(1'234'567.5), 1'234'568);
  EXPECT_EQ(rounded_whole_dong(0.5), 1);
  // Rounding halves to the even neighbour would give 2 here, so this value tells the two ways of
  // rounding apart.
  EXPECT_EQ(rounded_whole_dong(2.5), 3);
  EXPECT_EQ(rounded_whole_dong(-2.5), -3);
  EXPECT_EQ(rounded_whole_dong(16'499'999.49), 16'499'999);
  // NaN has no nearest integer and gives 0, while values out of range stop at the nearer limit.
  EXPECT_EQ(rounded_whole_dong(std::nan("")), 0);
  EXPECT_EQ(rounded_whole_dong(1e300), kMax);
  EXPECT_EQ(rounded_whole_dong(std::numeric_limits<double>::infinity()), kMax);
  EXPECT_EQ(rounded_whole_dong(-std::numeric_limits<double>::infinity()), kMin);
  // This double is exactly 2^63, one more than kMax. Converting it to int64_t directly would be
  // undefined behaviour, so the limit has to be applied before the cast.
  EXPECT_EQ(rounded_whole_dong(9223372036854775808.0), kMax);
}

}  // namespace
}  // namespace sokara::banking

/*
 * Checks the lowering of whole texts by full Unicode mapping, where the length can change and
 * context counts, and the test of which characters are letters or numbers, both one by one and as
 * a filter over a text.
 */
#include "core/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace sokara {
namespace {

struct LowerCase {
  std::string name;
  std::string text;
  std::string expected;
};

void PrintTo(const LowerCase& c, std::ostream* os) { *os << c.name; }

class ToLowerFull : public ::testing::TestWithParam<LowerCase> {};

TEST_P(ToLowerFull, MapsEveryCharacter) { EXPECT_EQ(to_lower_full(GetParam().text), GetParam().expected); }

// The literals around the invalid byte are split because a hex escape takes every hex digit that
// follows: "\xFFB" would be one escape, not a byte and a B.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToLowerFull,
    ::testing::Values(LowerCase{"Ascii", "TỔNG Doanh THU 2024", "tổng doanh thu 2024"},
                      LowerCase{"VietnameseCapitals", "ĐẦU VÀO ƯỚC TÍNH Ở ĐÂY", "đầu vào ước tính ở đây"},
                      // Full mapping: one capital becomes two characters.
                      LowerCase{"DottedCapitalI", "İ", "i\xCC\x87"},
                      // Context: a capital sigma at a word's end is the final form.
                      LowerCase{"FinalSigma", "ΟΔΟΣ ΟΔΟΣ", "οδος οδος"}, LowerCase{"Empty", "", ""},
                      LowerCase{"InvalidBytesKept",
                                "A\xFF"
                                "B",
                                "a\xFF"
                                "b"}),
    [](const auto& info) { return info.param.name; });

TEST(UnicodeClasses, LettersWithDiacriticsAndAllNumbersAreAlphanumeric) {
  for (char32_t c : {U'a', U'Z', U'0', U'đ', U'Ơ', U'ở', U'ß', U'漢', U'²', U'Ⅻ', U'½', U'٣'}) {
    EXPECT_TRUE(is_unicode_alphanumeric(c)) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U' ', U'-', U'*', U'"', U'(', U'_', U'%', U'\u0301', U'\u00A0', U'€', U'😀'}) {
    EXPECT_FALSE(is_unicode_alphanumeric(c)) << static_cast<uint32_t>(c);
  }
  // Blanks, punctuation and the invalid byte are all dropped with nothing put in their place, so
  // the words and the digits run together.
  EXPECT_EQ(keep_unicode_alphanumeric("Hóa-đơn \"ABC*\" (0101) \xFF"),
            "Hóađơn"
            "ABC0101");
}

}  // namespace
}  // namespace sokara

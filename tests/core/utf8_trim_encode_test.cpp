/*
 * Checks that trimming removes Unicode white space from the two ends of a text and nothing else,
 * and that what append_utf8 writes is decoded back to the same character.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace sokara {
namespace {

struct TrimCase {
  std::string name;
  std::string text;
  std::string expected;
};

class TrimUnicodeSpace : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimUnicodeSpace, RemovesWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_unicode_space(GetParam().text), GetParam().expected);
}

// Some cases end in bytes that do not settle the matter one by one: U+3000 takes three bytes, and
// the stray lead byte in "x\xe1 " must stay although the blank after it goes.
INSTANTIATE_TEST_SUITE_P(Table, TrimUnicodeSpace,
                         ::testing::Values(TrimCase{"AsciiBlanks", " \t abc d \r\n", "abc d"},
                                           TrimCase{"OnlyBlanks", " \t\r\n ", ""}, TrimCase{"Empty", "", ""},
                                           TrimCase{"NoBreakAndIdeographicSpaces", "\u00a0abc\u3000", "abc"},
                                           TrimCase{"EmSpaceAfterAsciiBlank", "a \u2003", "a"},
                                           TrimCase{"LetterWithDiacriticLast", " Nguyễn Văn Ệ ", "Nguyễn Văn Ệ"},
                                           TrimCase{"InvalidByteLastIsKept", "abc \xff", "abc \xff"},
                                           TrimCase{"InvalidLeadByteBeforeBlank", "x\xe1 ", "x\xe1"}),
                         [](const ::testing::TestParamInfo<TrimCase>& info) { return info.param.name; });

TEST(AppendUtf8, WritesWhatTheDecoderReadsBack) {
  for (char32_t c : {U'A', U'\u00e9', U'\u1ec7', U'\U0001F600', U'\U0010FFFF'}) {
    std::string out = "x";
    append_utf8(out, c);
    // Decoding starts after the "x", which shows that the character was added behind existing
    // text.
    const Utf8Char back = utf8_decode_at(out, 1);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.value, c);
    EXPECT_EQ(back.length, out.size() - 1);
  }
}

}  // namespace
}  // namespace sokara

#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text.h"

namespace sokara {
namespace {

using sokara::testing::repeat;

struct ClipCase {
  std::string name;
  std::string text;
  size_t max_bytes;
  std::string expected;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipUtf8 : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipUtf8, CutsOnAWholeCharacterWithAMark) {
  const ClipCase& c = GetParam();
  const std::string clipped = clip_utf8(c.text, c.max_bytes);
  EXPECT_EQ(clipped, c.expected);
  EXPECT_LE(clipped.size(), c.max_bytes);
}

// "ệ" is 3 bytes, "😀" 4.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipUtf8,
    ::testing::Values(ClipCase{"FitsUnchanged", "Hóa đơn", 10, "Hóa đơn"},
                      ClipCase{"Ascii", repeat("x", 3000), 2048, repeat("x", 2045) + "…"},
                      ClipCase{"ThreeByteCharactersNeverSplit", repeat("ệ", 1000), 2048, repeat("ệ", 681) + "…"},
                      ClipCase{"FourByteCharacterAcrossTheCut", "ab😀cd", 7, "ab…"},
                      ClipCase{"FourByteCharacterEndsAtTheCut", "a😀bcdef", 8, "a😀…"},
                      ClipCase{"InvalidBytesAreCharactersOfTheirOwn", "\xff\xff\xe1\x80zzzz", 6, "\xff\xff\xe1…"},
                      ClipCase{"NoRoomForTheMark", "abcdef", 2, "ab"}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return info.param.name; });

TEST(Utf8Prefix, IsTheLongestWholeStartWithinTheBytes) {
  EXPECT_EQ(utf8_prefix("aệb", 1), "a");
  EXPECT_EQ(utf8_prefix("aệb", 3), "a");
  EXPECT_EQ(utf8_prefix("aệb", 4), "aệ");
  EXPECT_EQ(utf8_prefix("aệb", 10), "aệb");
  EXPECT_EQ(utf8_prefix("ệ", 0), "");
}

TEST(UnicodeSpace, SplitsAtRunsOfEveryWhiteSpaceCharacter) {
  const std::string text = "\u3000 Công\tty\u00A0\u2003ABC,\n0101 \u202F";
  std::vector<std::string_view> words = split_unicode_space(text);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0], "Công");
  EXPECT_EQ(words[1], "ty");
  EXPECT_EQ(words[2], "ABC,");
  EXPECT_EQ(words[3], "0101");
  EXPECT_TRUE(split_unicode_space(" \u2028 ").empty());
  // A zero-width space is not white space.
  EXPECT_EQ(split_unicode_space("a\u200Bb").size(), 1u);
}

}  // namespace
}  // namespace sokara

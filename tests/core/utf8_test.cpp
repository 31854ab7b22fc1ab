/*
 * Checks the UTF-8 helpers at the edges where a byte count and a character boundary disagree:
 * clipping with a mark, the longest whole prefix, splitting at Unicode white space, and
 * validation. The clip cases come from a table, while the validity cases slide each sequence
 * through an ASCII text.
 */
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

// The mark "…" is 3 bytes and counts towards the limit: 2048 leaves 2045 for text, which holds 681
// letters of 3 bytes (2043), for 2046 in all. With a limit of 7, "ab😀cd" has 4 bytes for text and
// the emoji would end at 6, so it goes whole. A limit of 2 has no room for the mark, so the bare
// start is kept.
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
  // The letter takes bytes 2 to 4, so a limit of 3 falls inside it and drops it whole.
  EXPECT_EQ(utf8_prefix("aệb", 3), "a");
  EXPECT_EQ(utf8_prefix("aệb", 4), "aệ");
  EXPECT_EQ(utf8_prefix("aệb", 10), "aệb");
  EXPECT_EQ(utf8_prefix("ệ", 0), "");
}

TEST(UnicodeSpace, SplitsAtRunsOfEveryWhiteSpaceCharacter) {
  // Held in a variable because the words are views into it and must not outlive it.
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

// Each sequence at every place of an ASCII text, so that it falls anywhere in the eight-byte words that the check
// reads at once, and across their ends.
TEST(ValidUtf8, FindsEachBadSequenceWhereverItStands) {
  const struct {
    std::string name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"TwoBytes", "\xC3\xB4", true},          {"ThreeBytes", "\xE1\xBB\x87", true},
      {"FourBytes", "\xF0\x9F\x98\x80", true}, {"LoneContinuation", "\x80", false},
      {"CutShort", "\xE1\xBB", false},         {"Overlong", "\xC0\xAF", false},
      {"Surrogate", "\xED\xA0\x80", false},    {"AboveUnicode", "\xF4\x90\x80\x80", false},
      {"HighByteAlone", "\xFF", false},
  };
  const std::string padding = "<HDon>0123456789ABCDEFGHIJ</HDon>";
  for (const auto& c : cases) {
    // The padding is 33 bytes, so the 34 places cover every offset within an eight-byte word
    // several times.
    for (std::size_t at = 0; at <= padding.size(); ++at) {
      const std::string text = padding.substr(0, at) + c.bytes + padding.substr(at);
      EXPECT_EQ(is_valid_utf8(text), c.valid) << c.name << " at " << at;
    }
    EXPECT_EQ(is_valid_utf8(padding + c.bytes), c.valid) << c.name << " at the end";
  }
  EXPECT_TRUE(is_valid_utf8(padding));
}

}  // namespace
}  // namespace sokara

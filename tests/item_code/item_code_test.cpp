// sinh_ma_vat_tu: initials of the first three words with Vietnamese diacritics folded, four digits of SipHash-1-3
// (zero key) over the name's bytes and one 0xFF, and the clock-based code of a name without words.
#include "item_code/item_code.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace sokara::item_code {
namespace {

struct Case {
  std::string name;
  std::string ten;
  std::string code;
};

class ItemCode : public ::testing::TestWithParam<Case> {};

TEST_P(ItemCode, IsInitialsAndFourHashDigits) {
  const FakeClock clock(std::chrono::system_clock::time_point{});
  EXPECT_EQ(sinh_ma_vat_tu(GetParam().ten, clock), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemCode,
    ::testing::Values(
        // The worked examples: the hash covers the name as passed, case and surrounding blanks included.
        Case{"Abc", "abc", "A-0989"}, Case{"ButBi", "Bút bi", "BB-9534"}, Case{"ButBiLowerCase", "bút bi", "BB-0380"},
        Case{"ButBiWithSurroundingSpaces", " Bút bi ", "BB-9543"},
        Case{"OnlyThreeWordsGiveInitials", "Bàn làm việc gỗ", "BLV-7191"}, Case{"GiayA4", "Giấy A4", "GA-8624"},
        Case{"X", "x", "X-8465"},
        // Messages of 8 and 9 bytes with the closing 0xFF: one whole word and an empty or one-byte tail.
        Case{"SevenBytes", "abcdefg", "A-0297"}, Case{"EightBytes", "abcdefgh", "A-4326"},
        // Decomposed text keeps its combining marks in the hash; the initials are the same.
        Case{"DecomposedForm", "Bu\xcc\x81t bi", "BB-0813"},
        // First characters outside ASCII and the fold, digits and punctuation pass through unchanged.
        Case{"GreekOmega", "\xce\xa9mega test", "\xce\xa9T-8987"}, Case{"Parenthesis", "(Hàng) mẫu thử", "(MT-7737"},
        Case{"LatinOutsideTheFold", "Ñandú x", "ÑX-6107"}, Case{"Digit", "123 abc", "1A-7668"},
        // Any Unicode white space separates words.
        Case{"NoBreakSpaceAndTab", "Đường\xc2\xa0ống\tnước sạch", "DON-8138"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Every letter of the fold gives its base letter as an initial, upper-cased.
TEST(ItemCodeFold, EveryVietnameseLetterFoldsToItsBase) {
  const std::vector<std::pair<char, std::string>> table = {
      {'A', "ÀÁÂÃĂẠẢẤẦẨẪẬẮẰẲẴẶàáâãăạảấầẩẫậắằẳẵặ"},
      {'D', "Đđ"},
      {'E', "ÈÉÊẸẺẼẾỀỂỄỆèéêẹẻẽếềểễệ"},
      {'I', "ÌÍĨỈỊìíĩỉị"},
      {'O', "ÒÓÔÕƠỌỎỐỒỔỖỘỚỜỞỠỢòóôõơọỏốồổỗộớờởỡợ"},
      {'U', "ÙÚŨƯỤỦỨỪỬỮỰùúũưụủứừửữự"},
      {'Y', "ÝỲỴỶỸýỳỵỷỹ"},
  };
  std::size_t letters = 0;
  for (const auto& [base, chars] : table) {
    for (const std::string_view c : utf8_chars(chars)) {
      const std::string code = sinh_ma_vat_tu(std::string(c) + " z");
      EXPECT_EQ(code.substr(0, 3), std::string(1, base) + "Z-") << c;
      ++letters;
    }
  }
  EXPECT_EQ(letters, 134u);
}

TEST(ItemCodeClock, ANameWithoutWordsTakesTheClock) {
  using std::chrono::milliseconds;
  FakeClock clock(std::chrono::system_clock::time_point(milliseconds(1'700'000'123'456)));
  EXPECT_EQ(sinh_ma_vat_tu("", clock), "VT-23456");
  EXPECT_EQ(sinh_ma_vat_tu(" \t\xe3\x80\x80", clock), "VT-23456");
  clock.set(std::chrono::system_clock::time_point(milliseconds(1'700'000'000'007)));
  EXPECT_EQ(sinh_ma_vat_tu("", clock), "VT-7");
  // The computer's clock gives a code of the same form.
  const std::string now = sinh_ma_vat_tu("  ");
  EXPECT_EQ(now.rfind("VT-", 0), 0u);
  EXPECT_LE(now.size(), 8u);
}

}  // namespace
}  // namespace sokara::item_code

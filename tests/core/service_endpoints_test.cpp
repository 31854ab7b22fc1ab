/*
 * Checks small text helpers for the service: the base address without trailing slashes, bytes as
 * hex, and a text split into characters in reverse order.
 */
#include "core/service_endpoints.h"

#include <gtest/gtest.h>

#include <string>

namespace sokara {
namespace {

TEST(ServiceBackendUrl, HasNoTrailingSlash) {
  InstallSettings settings;
  settings.service_backend_url = "https://be.example//";
  EXPECT_EQ(service_backend_url(settings), "https://be.example");
}

TEST(ToHex, LowerCaseHighHalfFirst) {
  // 171 is 0xAB, so it gives "ab"; 0 keeps both digits.
  const std::uint8_t bytes[] = {0, 171, 0x0F, 0xF0};
  EXPECT_EQ(to_hex(std::span(bytes, 2)), "00ab");
  EXPECT_EQ(to_hex(bytes), "00ab0ff0");
  EXPECT_EQ(to_hex({}), "");
}

TEST(CharsReversed, WholeCharactersLastFirst) {
  EXPECT_EQ(chars_reversed("Đường"), (std::vector<std::string>{"g", "n", "ờ", "ư", "Đ"}));
  EXPECT_EQ(chars_reversed("1.500 ₫"), (std::vector<std::string>{"₫", " ", "0", "0", "5", ".", "1"}));
  // Bytes that form no whole character, such as the cut-off \xE1\xBB, come out singly.
  EXPECT_EQ(chars_reversed("a\xFF\xE1\xBB"), (std::vector<std::string>{"\xBB", "\xE1", "\xFF", "a"}));
  EXPECT_TRUE(chars_reversed("").empty());
}

}  // namespace
}  // namespace sokara

#include "core/base64.h"

#include <gtest/gtest.h>

#include "support/result_assert.h"

namespace sokara {
namespace {

TEST(Base64, EncodesWithTheStandardFillAndDecodesBack) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                                                       {"foo", "Zm9v"}, {"\xfb\xff", "+/8="}, {"foob", "Zm9vYg=="}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text);
    auto back = base64_decode(text);
    ASSERT_OK(back) << text << ": " << back.error();
    EXPECT_EQ(*back, bytes);
  }
}

TEST(Base64, RejectsAnythingButTheCanonicalForm) {
  for (const char* text :
       {"Zg", "Zg=", "Zg===", "Z===", "====", "Zm=v", "Zh==", "Zm9=", "Zm9v\n", " Zm9v", "Zm9-", "Zm9_"}) {
    auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error().rfind("base64 không hợp lệ", 0), 0u) << decoded.error();
  }
}

}  // namespace
}  // namespace sokara

/*
 * Checks base64 encoding and decoding from three sides: fixed pairs run in both directions,
 * malformed texts that must be refused with the decoder's own error prefix, and texts made by
 * OpenSSL from growing input.
 */
#include "core/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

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
  // "Zh==" and "Zm9=" have the right length and fill, but their last digit sets bits that belong
  // to no byte; the canonical spellings are "Zg==" and "Zm8=". "Zm9-" and "Zm9_" use the URL-safe
  // alphabet.
  for (const char* text :
       {"Zg", "Zg=", "Zg===", "Z===", "====", "Zm=v", "Zh==", "Zm9=", "Zm9v\n", " Zm9v", "Zm9-", "Zm9_"}) {
    auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error().rfind("base64 không hợp lệ", 0), 0u) << decoded.error();
  }
}

// OpenSSL's encoder as the oracle: every length from empty to a few dozen bytes (each fill, each last group) decodes
// back to exactly the bytes it encoded.
TEST(Base64, DecodesWhatOpenSslEncodesAtEveryLength) {
  std::string bytes;
  for (int length = 0; length <= 70; ++length) {
    // Four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock writes
    // but does not count: 4 bytes need 9, of which the resize keeps 8.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    auto back = base64_decode(text);
    ASSERT_OK(back) << text;
    EXPECT_EQ(*back, bytes) << text;
    bytes += static_cast<char>(length * 97 + 13);
  }
}

}  // namespace
}  // namespace sokara

/*
 * Checks hex text and SHA-256 against known values, and that the raw digest and its hex form
 * agree.
 */
#include "core/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace sokara {
namespace {

TEST(ToHex, LowerCaseHighHalfFirst) {
  const std::uint8_t bytes[] = {0, 171, 0x0F, 0xF0};
  EXPECT_EQ(to_hex(std::span(bytes, 2)), "00ab");
  EXPECT_EQ(to_hex(bytes), "00ab0ff0");
  EXPECT_EQ(to_hex(std::span<const std::uint8_t>()), "");
  // The explicit length keeps the leading zero byte; built from the bare literal, the view would
  // end before it.
  EXPECT_EQ(to_hex(std::string_view("\x00\xff", 2)), "00ff");
}

TEST(Sha256Hex, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(to_hex(std::span<const std::uint8_t>(sha256("abc"))), sha256_hex("abc"));
}

}  // namespace
}  // namespace sokara

/*
 * Checks the encrypted text form of a database column and the sealing of payloads for IPC, both
 * under a 32-byte key. A column value is the base64 nonce, a colon, and the base64 of the
 * ciphertext followed by its tag. A fixed value made elsewhere pins that form, round trips cover
 * encryption, and a table of broken values ties each cause to the start of its error. The IPC form
 * carries the same three parts as separate hex strings, so its test joins them into a column and
 * opens that with decrypt_string.
 */
#include "local_at_rest/column_cipher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base64.h"
#include "support/result_assert.h"

namespace sokara {
namespace {

using ::testing::MatchesRegex;
using ::testing::StartsWith;

constexpr const char* kBadFormat = "Định dạng dữ liệu mã hóa không hợp lệ";

// Fills the key with consecutive byte values: key_of(0) is 00 to 1f, the key of the known value,
// and key_of(1) is 01 to 20, which differs from it in every byte.
CipherKey key_of(unsigned char first) {
  CipherKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(first + i);
  return key;
}
const CipherKey kKey = key_of(0);

// Takes two digits at a time. A last odd digit is dropped, and std::stoi throws when a pair does
// not start with a hex digit.
std::string from_hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Made by an independent AES-GCM implementation with key 00..1f and nonce 64..6f.
constexpr const char* kKnownColumn = "ZGVmZ2hpamtsbW5v:Bfpkyw3JPfbf2Pad+lRYzpFgHSvArSSg9NIn2hOIRDg=";
constexpr const char* kKnownPlaintext = "Mật khẩu 123";

TEST(ColumnCipher, DecryptsAValueMadeElsewhere) {
  auto plain = decrypt_string(kKnownColumn, kKey);
  ASSERT_OK(plain);
  EXPECT_EQ(*plain, kKnownPlaintext);
}

TEST(ColumnCipher, RoundTripsInTheStoredFormWithAFreshNonceEachTime) {
  for (const std::string& plain : {std::string(), std::string("Mật khẩu 123"), std::string(1000, 'x')}) {
    auto first = encrypt_string(plain, kKey);
    auto second = encrypt_string(plain, kKey);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(*first, *second);
    // Base64 turns every started group of three bytes into four characters, and the 16-byte tag is
    // part of the body. The empty text gives 4 * (18 / 3) = 24, the 16-byte password 4 * (34 / 3)
    // = 44, and 1000 bytes give 1356.
    size_t body = 4 * ((plain.size() + 16 + 2) / 3);
    EXPECT_THAT(*first, MatchesRegex("[A-Za-z0-9+/]{16}:[A-Za-z0-9+/=]{" + std::to_string(body) + "}"));
    for (const auto& stored : {*first, *second}) {
      auto back = decrypt_string(stored, kKey);
      ASSERT_OK(back);
      EXPECT_EQ(*back, plain);
    }
  }
}

struct BadColumn {
  const char* name;
  std::string stored;
  std::string error_start;
};

class DecryptFailure : public ::testing::TestWithParam<BadColumn> {};

TEST_P(DecryptFailure, ReportsTheCause) {
  auto plain = decrypt_string(GetParam().stored, kKey);
  ASSERT_FALSE(plain.ok());
  EXPECT_THAT(plain.error(), StartsWith(GetParam().error_start));
}

// Index 20 is the fourth character of the body, after 16 nonce characters and the colon. The
// replacement is still valid base64, so the failure comes from authentication and not from
// decoding.
std::string altered(std::string stored) {
  stored[20] = stored[20] == 'A' ? 'B' : 'A';
  return stored;
}

// substr(17) keeps only the body of the known value, so each nonce case changes just the part
// before the colon. A second colon counts as part of the body and fails there as base64. A body
// shorter than the 16-byte tag, even an empty one, is a decryption failure, not a format error.
// The last case decrypts correctly and is refused only because the result is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecryptFailure,
    ::testing::Values(BadColumn{"no_colon", "ZGVmZ2hpamtsbW5v", kBadFormat},
                      BadColumn{"short_nonce", "YWJj:" + std::string(kKnownColumn).substr(17), kBadFormat},
                      BadColumn{"empty_nonce", ":" + std::string(kKnownColumn).substr(17), kBadFormat},
                      BadColumn{"second_colon", std::string(kKnownColumn) + ":", "base64 không hợp lệ"},
                      BadColumn{"nonce_not_base64", "ZGVmZ2hpamtsbW5*:" + std::string(kKnownColumn).substr(17),
                                "base64 không hợp lệ"},
                      BadColumn{"altered", altered(kKnownColumn), "Giải mã thất bại: "},
                      BadColumn{"wrong_key", encrypt_string("x", key_of(1)).value(), "Giải mã thất bại: "},
                      BadColumn{"empty_body", "ZGVmZ2hpamtsbW5v:", "Giải mã thất bại: "},
                      BadColumn{"body_shorter_than_tag", "ZGVmZ2hpamtsbW5v:YWJj", "Giải mã thất bại: "},
                      BadColumn{"not_utf8", encrypt_string("\xff\xfe", kKey).value(),
                                "Dữ liệu giải mã không phải UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the shape counts, not the lengths: "YWJj:ZGVm" passes although its nonce would be three
// bytes. Missing fill, as in "YWJj:ZG", and a blank anywhere are refused.
TEST(ColumnCipher, LooksEncryptedOnlyForTwoNonEmptyBase64Parts) {
  const std::pair<const char*, bool> cases[] = {
      {"YWJj:ZGVm", true},   {"Zg==:Zm8=", true}, {"matkhau", false},  {":YWJj", false},      {"YWJj:", false},
      {"YWJj:ZGVm:", false}, {"YWJj:ZG", false},  {"a b:YWJj", false}, {" YWJj:ZGVm", false}, {kKnownColumn, true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(looks_encrypted(text), expected) << text;
}

TEST(ColumnCipher, StoredPasswordTellsLegacyPlaintextFromCipherText) {
  auto blank = decrypt_stored_password(" \t\n", kKey);
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), "Mật khẩu trống — hãy lưu lại trong Cấu hình");

  auto legacy = decrypt_stored_password("  matkhau cu \n", kKey);
  ASSERT_OK(legacy);
  EXPECT_EQ(legacy->password, "matkhau cu");
  EXPECT_TRUE(legacy->is_legacy_plaintext);

  // Blanks around a stored column must not turn it into legacy plaintext, although looks_encrypted
  // itself refuses a leading blank.
  auto sealed = decrypt_stored_password(std::string(" ") + kKnownColumn + "\n", kKey);
  ASSERT_OK(sealed);
  EXPECT_EQ(sealed->password, kKnownPlaintext);
  EXPECT_FALSE(sealed->is_legacy_plaintext);

  // Text shaped like a column but with a three-byte nonce is an error. It does not fall back to
  // being a legacy password.
  auto short_nonce = decrypt_stored_password("YWJj:ZGVm", kKey);
  ASSERT_FALSE(short_nonce.ok());
  EXPECT_EQ(short_nonce.error(), kBadFormat);
}

TEST(IpcSealing, GivesLowercaseHexPartsThatOpenToThePlaintext) {
  for (const std::string& plain : {std::string(), std::string(kKnownPlaintext)}) {
    auto sealed = seal_ipc_payload(plain, kKey);
    ASSERT_OK(sealed);
    EXPECT_THAT(sealed->ciphertext, MatchesRegex("([0-9a-f]{2}){" + std::to_string(plain.size()) + "}"));
    EXPECT_THAT(sealed->iv, MatchesRegex("[0-9a-f]{24}"));
    EXPECT_THAT(sealed->tag, MatchesRegex("[0-9a-f]{32}"));
    // The tag goes directly after the ciphertext, the order decrypt_string expects in the body.
    // For the empty text the body is the tag alone.
    std::string column =
        base64_encode(from_hex(sealed->iv)) + ":" + base64_encode(from_hex(sealed->ciphertext + sealed->tag));
    auto back = decrypt_string(column, kKey);
    ASSERT_OK(back);
    EXPECT_EQ(*back, plain);
  }
}

TEST(IpcSealing, WritesTheThreeMembersInOrder) {
  EncryptedPayload payload{"05fa", "6465666768696a6b6c6d6e6f", "91601d2bc0ad24a0f4d227da13884438"};
  EXPECT_EQ(to_json(payload).dump(),
            R"({"ciphertext":"05fa","iv":"6465666768696a6b6c6d6e6f","tag":"91601d2bc0ad24a0f4d227da13884438"})");
}

}  // namespace
}  // namespace sokara

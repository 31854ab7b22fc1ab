/*
 * Reads a minisign public key and checks a package's bytes against a signature file. Both texts
 * are base64 around a small text file whose own lines are base64 again, so each is decoded, split
 * into lines and decoded once more. Verification then goes from cheap to costly: shape, algorithm
 * tag, key id, the signature over the data, and last the global signature over that signature and
 * the trusted comment. Only a run through all of these returns Ok.
 */
#include "updater/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/base64.h"

namespace sokara::updater {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// The algorithm tags: Ed25519 over the file itself (legacy) or over its BLAKE2b-512 digest.
constexpr std::string_view kPureTag = "Ed";
constexpr std::string_view kHashedTag = "ED";
// Tag, key id, key: the offsets 2 and 10 used when slicing follow from these lengths, and a
// signature line differs only in its last part.
constexpr size_t kKeyLineBytes = 2 + 8 + 32;
constexpr size_t kSignatureLineBytes = 2 + 8 + 64;
constexpr size_t kGlobalSignatureBytes = 64;
// A signature file is four short lines; anything much longer is not one.
constexpr size_t kMaxSignatureText = 16 * 1024;

std::string failed(std::string_view detail) {
  return "Không xác minh được chữ ký gói cập nhật (signature verification failed): " + std::string(detail);
}

// Standard base64; a text whose "=" fill was left off is read as if it were there.
Result<std::string> decode(std::string_view text) {
  // A 10-character text gets two "=" to reach 12; one whose length is already a multiple of four
  // stays as it is.
  std::string padded(text);
  while (padded.size() % 4 != 0) padded.push_back('=');
  return base64_decode(padded);
}

// The lines are views into `text`, so the decoded file must outlive them. A final newline adds no
// empty line: "a\nb\n" gives two, which the exact count in the key parser relies on.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool ed25519_verify(const std::array<uint8_t, 32>& key, std::string_view message, std::string_view signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 hashes internally, so no digest is named here and the message is handed over in one
  // call. OpenSSL answers 1 only for a match; zero and negative results both count as not
  // verified.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

Result<MinisignKey> parse_minisign_public_key(std::string_view base64_key_file) {
  constexpr const char* kBadKey = "Khóa công khai cập nhật trong cài đặt không hợp lệ";
  auto file = decode(base64_key_file);
  if (!file) return Err::invalid_input(std::string(kBadKey) + ": không phải base64");
  auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return Err::invalid_input(std::string(kBadKey) + ": không phải tệp khóa công khai minisign");
  }
  auto raw = decode(lines[1]);
  // The length is tested before the slices and copies below, which read at fixed offsets.
  if (!raw || raw->size() != kKeyLineBytes || std::string_view(*raw).substr(0, 2) != kPureTag) {
    return Err::invalid_input(std::string(kBadKey) + ": dòng khóa không phải khóa Ed25519");
  }
  MinisignKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

Status verify_minisign(const MinisignKey& key, std::string_view signature_base64, std::string_view data) {
  // Tested before decoding, so an oversized text costs no work.
  if (signature_base64.size() > kMaxSignatureText) return Err::invalid_input(failed("chữ ký quá dài"));
  auto file = decode(signature_base64);
  if (!file) return Err::invalid_input(failed("chữ ký không phải base64"));
  auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return Err::invalid_input(failed("không phải tệp chữ ký minisign"));
  }
  auto signature_line = decode(lines[1]);
  auto global = decode(lines[3]);
  if (!signature_line || signature_line->size() != kSignatureLineBytes || !global ||
      global->size() != kGlobalSignatureBytes) {
    return Err::invalid_input(failed("tệp chữ ký minisign bị hỏng"));
  }
  std::string_view sig_line(*signature_line);
  std::string_view tag = sig_line.substr(0, 2);
  if (tag != kPureTag && tag != kHashedTag) return Err::invalid_input(failed("thuật toán chữ ký không được hỗ trợ"));
  // The key id is only a label that gives a clearer message for a package signed with another key;
  // the proof is the Ed25519 check below.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), reinterpret_cast<const uint8_t*>(sig_line.data() + 2))) {
    return Err::invalid_input(failed("gói được ký bằng một khóa khác"));
  }
  std::string_view signature = sig_line.substr(10);

  std::optional<std::string> digest;
  // `signed_message` may come to view `digest`, which is therefore declared outside the branch so
  // that it lives until the check.
  std::string_view signed_message = data;
  if (tag == kHashedTag) {
    digest = blake2b512(data);
    if (!digest) return Err::failed(failed("không tính được BLAKE2b-512"));
    signed_message = *digest;
  }
  if (!ed25519_verify(key.key, signed_message, signature))
    return Err::invalid_input(failed("chữ ký không khớp với nội dung gói"));

  // The trusted comment is signed together with the signature, so it cannot be swapped either.
  std::string global_message(signature);
  // The signed text is the 64 raw signature bytes followed by the comment without its prefix; tag
  // and key id are not part of it.
  global_message += lines[2].substr(kTrustedPrefix.size());
  if (!ed25519_verify(key.key, global_message, *global))
    return Err::invalid_input(failed("chú thích tin cậy không khớp chữ ký"));
  return Status::Ok();
}

}  // namespace sokara::updater

/*
 * Encrypts and decrypts single text values with AES-256-GCM through OpenSSL's EVP interface. Both
 * encrypting entry points go through one sealing helper, which draws the nonce and appends the
 * tag; they differ only in how they write out the result, as base64 joined by a colon or as
 * separate hex fields. Reading a stored column runs the other way: split at the colon, decode both
 * halves, check the nonce length, open, then check for UTF-8. No state is kept between calls
 * except OpenSSL's error queue, which the failure paths empty.
 */
#include "local_at_rest/column_cipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <span>

#include "core/base64.h"
#include "core/digest.h"
#include "core/utf8.h"

namespace sokara {
namespace {

constexpr size_t kNonceLen = 12;
constexpr size_t kTagLen = 16;
constexpr const char* kBadFormat = "Định dạng dữ liệu mã hóa không hợp lệ";
// The only thing GCM can say about a failed open: the data, nonce or key does not match the tag.
constexpr const char* kAuthFailed = "xác thực AES-GCM không khớp (sai khóa hoặc dữ liệu đã bị thay đổi)";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Reports the oldest queued error and drops the others, so that a later failure on the same thread
// does not report a stale cause.
std::string openssl_error_text() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "lỗi OpenSSL không rõ";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// AES-256-GCM without associated data: a fresh nonce, and the ciphertext followed by its tag.
struct Sealed {
  std::string nonce;
  std::string ciphertext_and_tag;
};

Result<Sealed> gcm_seal(std::string_view plaintext, const CipherKey& key) {
  Sealed out;
  out.nonce.resize(kNonceLen);
  if (RAND_bytes(bytes_of(out.nonce), kNonceLen) != 1) return Err::failed(openssl_error_text());
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // GCM ciphertext is exactly as long as its plaintext, so 5 bytes of text need 21 bytes here, the
  // last 16 for the tag.
  out.ciphertext_and_tag.resize(plaintext.size() + kTagLen);
  int len = 0;
  int final_len = 0;
  // The order is fixed: the tag can be fetched only after the final step. The null test comes
  // first, so a failed allocation stops the chain before the context is used.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes_of(out.nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), bytes_of(out.ciphertext_and_tag), &len, bytes_of(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), bytes_of(out.ciphertext_and_tag) + len, &final_len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen,
                          bytes_of(out.ciphertext_and_tag) + plaintext.size()) != 1) {
    return Err::failed(openssl_error_text());
  }
  return out;
}

// Opens ciphertext||tag; the error is the bare cipher text of the failure.
Result<std::string> gcm_open(std::string_view nonce, std::string_view ciphertext_and_tag, const CipherKey& key) {
  // Without this check the subtraction below would wrap around for short input. Exactly 16 bytes
  // is allowed: it is the tag of an empty text.
  if (ciphertext_and_tag.size() < kTagLen) return Err::failed(kAuthFailed);
  std::string_view ciphertext = ciphertext_and_tag.substr(0, ciphertext_and_tag.size() - kTagLen);
  std::string tag(ciphertext_and_tag.substr(ciphertext.size()));
  std::string plain(ciphertext.size(), '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  int final_len = 0;
  // The expected tag must be set before the final step, which does the comparison. Until that step
  // succeeds the bytes in `plain` are unverified, so they leave this function only after it.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes_of(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), bytes_of(plain), &len, bytes_of(ciphertext), static_cast<int>(ciphertext.size())) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, bytes_of(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes_of(plain) + len, &final_len) != 1) {
    // Empties the queue because the returned message is fixed and does not consume the OpenSSL
    // error.
    ERR_clear_error();
    return Err::failed(kAuthFailed);
  }
  return plain;
}

}  // namespace

Result<std::string> encrypt_string(std::string_view plaintext, const CipherKey& key) {
  auto sealed = gcm_seal(plaintext, key);
  if (!sealed) return Err::failed("Mã hóa thất bại: " + sealed.error());
  // The colon is not a base64 character, so the first one found on reading is the separator. A
  // 5-byte text becomes 16 + 1 + 28 = 45 characters.
  return base64_encode(sealed->nonce) + ":" + base64_encode(sealed->ciphertext_and_tag);
}

Result<std::string> decrypt_string(std::string_view stored, const CipherKey& key) {
  size_t colon = stored.find(':');
  if (colon == std::string_view::npos) return Err::failed(kBadFormat);
  auto nonce = base64_decode(stored.substr(0, colon));
  if (!nonce) return nonce.err();
  auto body = base64_decode(stored.substr(colon + 1));
  if (!body) return body.err();
  // The cipher is set up with GCM's default 12-byte nonce and reads that many bytes from the
  // pointer, whatever the string's length.
  if (nonce->size() != kNonceLen) return Err::failed(kBadFormat);
  auto plain = gcm_open(*nonce, *body, key);
  if (!plain) return Err::failed("Giải mã thất bại: " + plain.error());
  if (!is_valid_utf8(*plain)) return Err::failed("Dữ liệu giải mã không phải UTF-8 hợp lệ");
  return plain;
}

bool looks_encrypted(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view first = text.substr(0, colon);
  std::string_view second = text.substr(colon + 1);
  return !first.empty() && !second.empty() && base64_decode(first).ok() && base64_decode(second).ok();
}

Result<StoredPassword> decrypt_stored_password(std::string_view stored, const CipherKey& key) {
  std::string_view trimmed = trim_unicode_space(stored);
  if (trimmed.empty()) return Err::failed("Mật khẩu trống — hãy lưu lại trong Cấu hình");
  if (!looks_encrypted(trimmed)) return StoredPassword{std::string(trimmed), true};
  auto plain = decrypt_string(trimmed, key);
  // Once a value has the encrypted shape, a failure is returned as an error and the stored text is
  // not passed off as the password.
  if (!plain) return plain.err();
  return StoredPassword{std::move(plain).value(), false};
}

OrderedJson to_json(const EncryptedPayload& payload) {
  OrderedJson out = OrderedJson::object();
  out["ciphertext"] = payload.ciphertext;
  out["iv"] = payload.iv;
  out["tag"] = payload.tag;
  return out;
}

Result<EncryptedPayload> seal_ipc_payload(std::string_view plaintext, const CipherKey& key) {
  auto sealed = gcm_seal(plaintext, key);
  if (!sealed) return Err::failed("Mã hóa IPC thất bại: " + sealed.error());
  std::string_view all = sealed->ciphertext_and_tag;
  // The plaintext length marks where the tag begins: 3 bytes of text give 6 hex digits of
  // ciphertext and 32 of tag.
  return EncryptedPayload{to_hex(all.substr(0, plaintext.size())), to_hex(sealed->nonce),
                          to_hex(all.substr(plaintext.size()))};
}

}  // namespace sokara

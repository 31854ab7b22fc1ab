/*
 * Decrypts AES-256-GCM credentials so that a test can look at the plaintext. Hex fields become raw
 * bytes, then OpenSSL decrypts them and checks the tag; a failed OpenSSL step yields a fixed
 * marker text.
 */
#include "portal_fixture.h"

#include <openssl/evp.h>

#include <memory>

namespace sokara::testing {

namespace {

// Two digits make one byte, so "0aff" gives 0x0a and 0xff; a lone last digit is dropped.
std::string from_hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

std::string open_sealed(const Json& encrypted, const std::string& key_hex) {
  const std::string key = from_hex(key_hex);
  const std::string iv = from_hex(encrypted.at("iv").get<std::string>());
  const std::string ciphertext = from_hex(encrypted.at("ciphertext").get<std::string>());
  std::string tag = from_hex(encrypted.at("tag").get<std::string>());
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // GCM keeps the length, so the ciphertext's size is enough.
  std::string plain(ciphertext.size(), '\0');
  int len = 0;
  int final_len = 0;
  auto u = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  // The tag has to be set before the final call, which verifies it.
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(key), u(iv)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, u(ciphertext),
                        static_cast<int>(ciphertext.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &final_len) != 1) {
    return "<does not open>";
  }
  return plain;
}

}  // namespace sokara::testing

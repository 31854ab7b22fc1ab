// Signatures of update packages in the minisign format: Ed25519 over the file (or over its BLAKE2b-512 digest, the
// "prehashed" form), plus a global signature over the signature and its trusted comment, checked with OpenSSL.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::updater {

// A public key: its 8-byte key id and the 32-byte Ed25519 key.
struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// Reads the configured key: the base64 text of a minisign public-key file (an "untrusted comment:" line and the key
// line, base64 of "Ed", the key id and the key). The error is a Vietnamese text.
Result<MinisignKey> parse_minisign_public_key(std::string_view base64_key_file);

// Checks `data` against `signature_base64`, the base64 text of a minisign signature file (an untrusted comment,
// the signature line, the trusted comment and the global signature). Every failure (unreadable signature, another
// key, a signature that does not verify) is a text that contains "signature verification failed".
Status verify_minisign(const MinisignKey& key, std::string_view signature_base64, std::string_view data);

}  // namespace sokara::updater

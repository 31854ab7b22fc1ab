// AES-256-GCM for single text values: the stored column form "base64(nonce):base64(ciphertext||tag)" and the sealed
// payload sent to the tax-portal sidecar. Pure apart from drawing random nonces; safe from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace sokara {

// A 256-bit key: the app key or a 32-byte session key.
using CipherKey = std::array<unsigned char, 32>;

// Encrypts `plaintext` under a fresh random nonce; returns the column form.
Result<std::string> encrypt_string(std::string_view plaintext, const CipherKey& key);

// Decrypts a column-form text (used as given, not trimmed); fails on a bad format, a wrong key, altered data or
// a result that is not UTF-8.
Result<std::string> decrypt_string(std::string_view stored, const CipherKey& key);

// True when `text` has two non-empty parts around its first ":" and both are standard base64. Never fails.
bool looks_encrypted(std::string_view text);

// A stored portal password and whether it was still plaintext (and ought to be re-saved encrypted).
struct StoredPassword {
  std::string password;
  bool is_legacy_plaintext = false;
};

// Reads a stored portal password: trimmed; blank is an error; a value that does not look encrypted is returned as
// legacy plaintext; otherwise it is decrypted.
Result<StoredPassword> decrypt_stored_password(std::string_view stored, const CipherKey& key);

// The sealed IPC form: lowercase hex of the ciphertext without its tag, of the 12-byte nonce and of the 16-byte tag.
struct EncryptedPayload {
  std::string ciphertext;
  std::string iv;
  std::string tag;
};

// The payload as the sidecar reads it: {"ciphertext","iv","tag"} in that order.
OrderedJson to_json(const EncryptedPayload& payload);

// Encrypts `plaintext` under `key` (the session key already handed to the sidecar) with a fresh nonce.
Result<EncryptedPayload> seal_ipc_payload(std::string_view plaintext, const CipherKey& key);

}  // namespace sokara

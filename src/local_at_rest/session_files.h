// Portal session files at rest: the JSON envelope that seals a file's text with the app key, and the start-up pass
// that seals the plaintext files found in `gdt-sessions` and `tax-portal-sessions`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "local_at_rest/app_key.h"

namespace sokara {

// The kind of data an envelope holds.
enum class SessionPurpose { gdt_session, tax_portal_session };

// "gdt_session" or "tax_portal_session".
std::string_view session_purpose_text(SessionPurpose purpose);

// The session folders inside the data folder.
inline constexpr const char* kGdtSessionsDir = "gdt-sessions";
inline constexpr const char* kTaxPortalSessionsDir = "tax-portal-sessions";

// The envelope as stored: {"skr_enc": 1, "purpose", "alg": "aes-256-gcm", "ciphertext": column form}.
struct AtRestEnvelope {
  uint32_t skr_enc = 1;
  std::string purpose;
  std::string alg;
  std::string ciphertext;
};

// Readable content of stored text, and whether that text was plaintext that ought to be sealed.
struct OpenedAtRest {
  std::string plaintext;
  bool needs_migration = false;
};

// What the start-up pass sealed per folder, and how many files failed.
struct SessionMigrationSummary {
  size_t gdt = 0, tax = 0, errors = 0;
};

// Seals `text` under a fresh nonce; returns the envelope's written form (two-blank indentation, no final line break).
Result<std::string> seal_at_rest(SessionPurpose purpose, const AppKey& key, std::string_view text);

// Reads stored text in any of its on-disk forms (envelope, bare column value, plaintext), trimmed first.
Result<OpenedAtRest> open_at_rest(std::string_view stored, const AppKey& key);

// Seals `plaintext` and replaces `target` atomically, creating its folder first; the target is unchanged on failure.
Status write_at_rest_file(const std::filesystem::path& target, SessionPurpose purpose, const AppKey& key,
                          std::string_view plaintext);

// Seals one file when it is still plaintext: true when sealed, false when already protected or gone; an error leaves
// the file as it was.
Result<bool> migrate_session_file(const std::filesystem::path& file, const AppKey& key, SessionPurpose purpose);

// The "*.json" files (any letter case, links followed, no sub-folders) directly in `folder`, in listing order;
// empty when the folder is missing or unreadable.
std::vector<std::filesystem::path> list_session_files(const std::filesystem::path& folder);

// Seals every plaintext session file of both folders; counts failures and goes on. Never fails, creates no folder.
SessionMigrationSummary migrate_plaintext_sessions(const std::string& data_dir, const AppKey& key);

}  // namespace sokara

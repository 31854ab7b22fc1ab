/*
 * Keeps portal session text encrypted on disk and converts files that are still readable. The pass
 * over the two folders hands each listed file to the opening step, which trims and parses the text
 * and sorts it into envelope, bare column value or plaintext. Only plaintext comes back flagged,
 * and that flag alone makes the file be sealed and rewritten. Failures travel up as results until
 * the folder pass, which turns each into a count.
 */
#include "local_at_rest/session_files.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "core/fs.h"
#include "core/json.h"
#include "core/utf8.h"
#include "local_at_rest/column_cipher.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAlg = "aes-256-gcm";

// A parsed text and the keys its top-level object repeats (the parser itself keeps only the last of them).
struct ParsedText {
  Json value;
  std::set<std::string> repeated_keys;
};

ParsedText parse_noting_repeats(std::string_view text) {
  ParsedText out;
  std::set<std::string> seen;
  Json::parser_callback_t note = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 means the keys of the outermost object, so repeats in nested objects are ignored.
    // For {"alg":"x","alg":"y"} the second insert fails and `alg` is noted.
    if (depth == 1 && event == Json::parse_event_t::key && !seen.insert(parsed.get<std::string>()).second) {
      out.repeated_keys.insert(parsed.get<std::string>());
    }
    return true;
  };
  // A text that is not JSON (or is too deep) leaves the value null: not an envelope.
  parse_json(text, out.value, nullptr, {.on_event = note});
  return out;
}

bool is_envelope(const Json& v) {
  if (!v.is_object()) return false;
  auto version = v.find("skr_enc");
  auto ciphertext = v.find("ciphertext");
  // The type test comes before `get`, which would throw on a string. A plain 1 passes; 1.0 and "1"
  // do not, and such a text is no envelope.
  return version != v.end() && version->is_number_unsigned() && version->get<uint64_t>() == 1 &&
         ciphertext != v.end() && ciphertext->is_string();
}

Result<AtRestEnvelope> read_envelope(const ParsedText& parsed) {
  const Json& v = parsed.value;
  // is_envelope has already proved `skr_enc` to be 1, so it gets no type test here and the result
  // states 1 directly. Keys outside these four are ignored, even when repeated.
  for (const char* key : {"skr_enc", "purpose", "alg", "ciphertext"}) {
    if (parsed.repeated_keys.count(key))
      return Err::failed(fmt::format("envelope at-rest không hợp lệ: khóa `{}` lặp lại", key));
    if (!v.contains(key)) return Err::failed(fmt::format("envelope at-rest không hợp lệ: thiếu khóa `{}`", key));
    if (std::string_view(key) != "skr_enc" && !v.at(key).is_string()) {
      return Err::failed(fmt::format("envelope at-rest không hợp lệ: `{}` phải là chuỗi", key));
    }
  }
  return AtRestEnvelope{1, v.at("purpose").get<std::string>(), v.at("alg").get<std::string>(),
                        v.at("ciphertext").get<std::string>()};
}

Result<OpenedAtRest> decrypted(std::string_view column_value, const AppKey& key) {
  auto plain = decrypt_string(column_value, key);
  if (!plain) return plain.err();
  return OpenedAtRest{std::move(plain).value(), false};
}

bool has_json_extension(const fs::path& path) {
  std::string ext = path.extension().string();  // ".json", or empty for ".json" alone and for names without a dot
  // Five characters are the dot and four letters, and `begin() + 1` skips the dot. ".JSON" matches
  // because 'J' - 'A' + 'a' is 'j'; ".json5" has six characters and fails.
  return ext.size() == 5 && std::equal(ext.begin() + 1, ext.end(), "json",
                                       [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

}  // namespace

std::string_view session_purpose_text(SessionPurpose purpose) {
  return purpose == SessionPurpose::gdt_session ? "gdt_session" : "tax_portal_session";
}

Result<std::string> seal_at_rest(SessionPurpose purpose, const AppKey& key, std::string_view text) {
  auto ciphertext = encrypt_string(text, key);
  if (!ciphertext) return ciphertext.err();
  OrderedJson envelope = OrderedJson::object();
  envelope["skr_enc"] = 1;
  envelope["purpose"] = session_purpose_text(purpose);
  envelope["alg"] = kAlg;
  envelope["ciphertext"] = std::move(ciphertext).value();
  return envelope.dump(2);
}

Result<OpenedAtRest> open_at_rest(std::string_view stored, const AppKey& key) {
  std::string_view text = trim_unicode_space(stored);
  if (text.empty()) return Err::failed("Dữ liệu at-rest trống");
  ParsedText parsed = parse_noting_repeats(text);
  // From here a damaged envelope is an error and never falls through to plaintext; otherwise the
  // migration would seal the broken envelope as if it were session text.
  if (is_envelope(parsed.value)) {
    auto envelope = read_envelope(parsed);
    if (!envelope) return envelope.err();
    if (envelope->alg != kAlg) return Err::failed(fmt::format("thuật toán at-rest không hỗ trợ: {}", envelope->alg));
    return decrypted(envelope->ciphertext, key);
  }
  // A leading '{' settles the text as plaintext JSON, whatever looks_encrypted says. The copy is
  // of the trimmed text, so a migrated file loses its surrounding white space. `front()` needs the
  // empty check above.
  if (!looks_encrypted(text) || text.front() == '{') return OpenedAtRest{std::string(text), true};
  return decrypted(text, key);
}

Status write_at_rest_file(const fs::path& target, SessionPurpose purpose, const AppKey& key,
                          std::string_view plaintext) {
  if (target.has_parent_path()) {
    if (auto made = create_private_folders(target.parent_path()); !made) return made.err();
  }
  auto sealed = seal_at_rest(purpose, key, plaintext);
  if (!sealed) return sealed.err();
  return write_file_atomic(target, *sealed, 0600);
}

Result<bool> migrate_session_file(const fs::path& file, const AppKey& key, SessionPurpose purpose) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;  // vanished since it was listed
  auto text = read_file(file);
  if (!text) return text.err();
  if (!is_valid_utf8(*text)) return Err::failed("tệp phiên không phải văn bản UTF-8 hợp lệ");
  auto opened = open_at_rest(*text, key);
  if (!opened) return opened.err();
  // Makes the pass repeatable: a sealed file opens with the flag unset, so a second run writes
  // nothing. It is still decrypted first, so a failed decryption is reported as an error.
  if (!opened->needs_migration) return false;
  if (Status written = write_at_rest_file(file, purpose, key, opened->plaintext); !written) {
    return written.err();
  }
  return true;
}

std::vector<fs::path> list_session_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // The error-code forms do not throw; a failure ends the walk and keeps what was gathered. The
  // list is complete before the caller rewrites a file, so replacements cannot disturb the walk.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code status_ec;
    // A separate error code lets one entry with an unreadable status be skipped without ending the
    // loop.
    if (fs::is_regular_file(fs::status(path, status_ec)) && !status_ec && has_json_extension(path)) {
      files.push_back(path);
    }
  }
  return files;
}

SessionMigrationSummary migrate_plaintext_sessions(const std::string& data_dir, const AppKey& key) {
  SessionMigrationSummary summary;
  struct Folder {
    const char* name;
    SessionPurpose purpose;
    size_t* sealed;
  };
  // Each entry points at its own counter in `summary`, so one loop serves both folders.
  for (const Folder& folder : {Folder{kGdtSessionsDir, SessionPurpose::gdt_session, &summary.gdt},
                               Folder{kTaxPortalSessionsDir, SessionPurpose::tax_portal_session, &summary.tax}}) {
    for (const fs::path& file : list_session_files(fs::path(data_dir) / folder.name)) {
      auto result = migrate_session_file(file, key, folder.purpose);
      if (!result) {
        ++summary.errors;
      } else if (*result) {
        ++*folder.sealed;
      }
    }
  }
  return summary;
}

}  // namespace sokara

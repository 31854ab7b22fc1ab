/*
 * Checks the sealed form of session files and the migration that converts plaintext ones in place.
 * seal_at_rest wraps an encrypted column value in a small JSON envelope, and open_at_rest accepts
 * that envelope, a bare column value or plain text, flagging only the last for migration.
 * write_at_rest_file puts an envelope on disk and list_session_files picks the candidates in a
 * folder. The migration tests run over two session folders under one data folder, and a second run
 * shows that files already sealed stay as they are.
 */
#include "local_at_rest/session_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/json.h"
#include "local_at_rest/column_cipher.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// Every byte of the key is the same, so keys with different fill values differ throughout.
AppKey key_of(unsigned char fill) {
  AppKey key;
  key.fill(fill);
  return key;
}
const AppKey kKey = key_of(7);

// Reads the purpose from the envelope itself, since open_at_rest is not told which purpose to
// expect and opens either one.
std::string purpose_of(const std::string& sealed) { return Json::parse(sealed).at("purpose").get<std::string>(); }

// Returns folders as well as files, in no fixed order, so callers compare without order or only
// count.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(AtRestEnvelope, SealsInTheStoredLayoutAndOpensBack) {
  auto sealed = seal_at_rest(SessionPurpose::tax_portal_session, kKey, R"({"cookie":"abc"})");
  ASSERT_OK(sealed);
  EXPECT_THAT(*sealed, MatchesRegex("\\{\n"
                                    "  \"skr_enc\": 1,\n"
                                    "  \"purpose\": \"tax_portal_session\",\n"
                                    "  \"alg\": \"aes-256-gcm\",\n"
                                    "  \"ciphertext\": \"[A-Za-z0-9+/]{16}:[A-Za-z0-9+/=]+\"\n"
                                    "\\}"));
  // Sealing the same text twice must give different results, because the column value inside takes
  // a fresh nonce each time.
  EXPECT_NE(*sealed, seal_at_rest(SessionPurpose::tax_portal_session, kKey, R"({"cookie":"abc"})").value());
  auto opened = open_at_rest(*sealed, kKey);
  ASSERT_OK(opened);
  EXPECT_EQ(opened->plaintext, R"({"cookie":"abc"})");
  EXPECT_FALSE(opened->needs_migration);
}

// For a failing case needs_migration is not compared, so those rows leave it at its default.
struct StoredCase {
  const char* name;
  std::string stored;  // "CT" stands for the column value of "bí mật" under the test key
  bool ok;
  std::string plaintext_or_error_start;
  bool needs_migration = false;
};

class OpenAtRest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(OpenAtRest, ClassifiesStoredText) {
  std::string stored = GetParam().stored;
  const std::string column = encrypt_string("bí mật", kKey).value();
  // The column text is random base64 and may itself hold "CT": go on after each replacement, never into it.
  for (size_t at = 0; (at = stored.find("CT", at)) != std::string::npos; at += column.size()) {
    stored.replace(at, 2, column);
  }
  auto opened = open_at_rest(stored, kKey);
  ASSERT_EQ(opened.ok(), GetParam().ok) << (opened.ok() ? opened->plaintext : opened.error());
  if (opened.ok()) {
    EXPECT_EQ(opened->plaintext, GetParam().plaintext_or_error_start);
    EXPECT_EQ(opened->needs_migration, GetParam().needs_migration);
  } else {
    EXPECT_THAT(opened.error(), StartsWith(GetParam().plaintext_or_error_start));
  }
}

// Completes an envelope whose opening part a case supplies without the closing brace. It begins
// with a comma, so that part must already hold a member.
const char* kEnvelopeTail = R"(, "alg": "aes-256-gcm", "ciphertext": "CT"})";

// Text counts as an envelope only when skr_enc is the integer 1 and ciphertext is a string; "1",
// 1.0 and 2 make the whole text plaintext to migrate. Once it counts as an envelope, a missing,
// repeated or mistyped member is an error, not plaintext, and so is an alg in other letter case.
// Two base64 words around a colon are likewise taken for a column and fail on the short nonce.
// Blanks around the text are dropped, and the ideographic space U+3000 counts as blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAtRest,
    ::testing::Values(
        StoredCase{"blank", " \n\t\u3000", false, "Dữ liệu at-rest trống"},
        StoredCase{"plain_object", "\n {\"cookie\": 1} \n", true, "{\"cookie\": 1}", true},
        StoredCase{"plain_text", "phiên đăng nhập", true, "phiên đăng nhập", true},
        StoredCase{"bare_column", " CT\n", true, "bí mật"},
        StoredCase{"envelope_other_purpose",
                   std::string(R"({"skr_enc": 1, "purpose": "tax_portal_session")") + kEnvelopeTail, true, "bí mật"},
        StoredCase{"envelope_keys_in_any_order_with_extras",
                   R"({"ciphertext": "CT", "x": [1], "alg": "aes-256-gcm", "purpose": "gdt_session", "skr_enc": 1})",
                   true, "bí mật"},
        StoredCase{"version_as_text", R"({"skr_enc": "1", "ciphertext": "x"})", true,
                   R"({"skr_enc": "1", "ciphertext": "x"})", true},
        StoredCase{"version_as_float", R"({"skr_enc": 1.0, "ciphertext": "x"})", true,
                   R"({"skr_enc": 1.0, "ciphertext": "x"})", true},
        StoredCase{"version_2", R"({"skr_enc": 2, "ciphertext": "x"})", true, R"({"skr_enc": 2, "ciphertext": "x"})",
                   true},
        StoredCase{"ciphertext_a_number", R"({"skr_enc": 1, "ciphertext": 5})", true,
                   R"({"skr_enc": 1, "ciphertext": 5})", true},
        StoredCase{"upper_case_alg",
                   R"({"skr_enc": 1, "purpose": "gdt_session", "alg": "AES-256-GCM", "ciphertext": "CT"})", false,
                   "thuật toán at-rest không hỗ trợ: AES-256-GCM"},
        StoredCase{"purpose_missing", R"({"skr_enc": 1, "alg": "aes-256-gcm", "ciphertext": "CT"})", false,
                   "envelope at-rest không hợp lệ"},
        StoredCase{"alg_repeated",
                   std::string(R"({"skr_enc": 1, "alg": "x", "purpose": "gdt_session")") + kEnvelopeTail, false,
                   "envelope at-rest không hợp lệ"},
        StoredCase{"purpose_not_text", std::string(R"({"skr_enc": 1, "purpose": 3)") + kEnvelopeTail, false,
                   "envelope at-rest không hợp lệ"},
        StoredCase{"two_base64_words", "YWJj:ZGVm", false, "Định dạng dữ liệu mã hóa không hợp lệ"},
        StoredCase{"altered_envelope",
                   std::string(R"({"skr_enc": 1, "purpose": "gdt_session")") +
                       R"(, "alg": "aes-256-gcm", "ciphertext": "AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAA=="})",
                   false, "Giải mã thất bại: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtRestEnvelope, ValueSealedUnderAnotherKeyDoesNotOpen) {
  auto sealed = seal_at_rest(SessionPurpose::gdt_session, key_of(8), "x").value();
  auto opened = open_at_rest(sealed, kKey);
  ASSERT_FALSE(opened.ok());
  EXPECT_THAT(opened.error(), StartsWith("Giải mã thất bại: "));
}

// The parent folder does not exist yet, so the write has to create it. Listing the folder
// afterwards shows that no temporary file stays beside the target.
TEST(AtRestFile, WritesIntoANewFolderAndLeavesOnlyTheTarget) {
  testing::TempDir tmp;
  fs::path target = tmp.path() / "new" / "x.json";
  ASSERT_OK(write_at_rest_file(target, SessionPurpose::gdt_session, kKey, "nội dung"));
  EXPECT_THAT(names_in(target.parent_path()), UnorderedElementsAre("x.json"));
  auto opened = open_at_rest(testing::contents(target), kKey);
  ASSERT_OK(opened);
  EXPECT_EQ(opened->plaintext, "nội dung");
}

// The extension matches in any letter case, but ".json" alone is a name without an extension and
// is left out. Subfolders are not entered, a folder named f.json is not a file, and a missing
// folder gives an empty list.
TEST(SessionFiles, ListsOnlyJsonFilesDirectlyInTheFolder) {
  testing::TempDir tmp;
  for (const char* name : {"a.JSON", "b.json.bak", ".json", "c.Json", "d", "sub/e.json"})
    testing::put(tmp.path() / name, "x");
  fs::create_directories(tmp.path() / "f.json");
  // A link is judged by what it points to: this one reaches a regular file and is listed, while
  // the one to a missing target is not.
  fs::create_symlink(tmp.path() / "a.JSON", tmp.path() / "link.json");
  fs::create_symlink(tmp.path() / "gone", tmp.path() / "dangling.json");
  std::vector<std::string> names;
  for (const auto& p : list_session_files(tmp.path())) names.push_back(p.filename().string());
  EXPECT_THAT(names, UnorderedElementsAre("a.JSON", "c.Json", "link.json"));
  EXPECT_TRUE(list_session_files(tmp.path() / "missing").empty());
}

// The folder a file lies in decides the purpose it is sealed with: gdt_session for the first,
// tax_portal_session for the second.
class SessionMigration : public ::testing::Test {
 protected:
  fs::path gdt() const { return tmp_.path() / "gdt-sessions"; }
  fs::path tax() const { return tmp_.path() / "tax-portal-sessions"; }
  SessionMigrationSummary run() { return migrate_plaintext_sessions(tmp_.path().string(), kKey); }

  testing::TempDir tmp_;
};

// The files left alone fall into three groups: already encrypted under the test key (sealed,
// bare), counted as errors (blank, not_utf8, other_key), and not listed at all because of the name
// (note.json.bak). Only login.json and portal.JSON are plaintext to seal, one in each folder.
TEST_F(SessionMigration, SealsPlaintextFilesAndLeavesEveryOtherFileAsItWas) {
  const std::string sealed_before = seal_at_rest(SessionPurpose::gdt_session, kKey, "cũ").value();
  const std::pair<const char*, std::string> untouched[] = {
      {"sealed.json", sealed_before},
      {"bare.json", encrypt_string("trần", kKey).value()},
      {"blank.json", "  \n\n"},
      {"not_utf8.json", "{\"a\": \"\xff\"}"},
      {"other_key.json", seal_at_rest(SessionPurpose::gdt_session, key_of(9), "x").value()},
      {"note.json.bak", "{\"plain\": true}"},
  };
  for (const auto& [name, text] : untouched) testing::put(gdt() / name, text);
  testing::put(gdt() / "login.json", "  {\"cookies\": [\"sid=1\"]}\n");
  testing::put(tax() / "portal.JSON", "{\"token\": \"t\"}");

  SessionMigrationSummary first = run();
  EXPECT_EQ(first.gdt, 1u);
  EXPECT_EQ(first.tax, 1u);
  EXPECT_EQ(first.errors, 3u);  // blank, not UTF-8, sealed under another key

  for (const auto& [name, text] : untouched) EXPECT_EQ(testing::contents(gdt() / name), text) << name;
  const std::string login = testing::contents(gdt() / "login.json");
  EXPECT_EQ(purpose_of(login), "gdt_session");
  // The blanks and the newline around the original text are gone: what gets sealed is the trimmed
  // plaintext.
  EXPECT_EQ(open_at_rest(login, kKey).value().plaintext, "{\"cookies\": [\"sid=1\"]}");
  const std::string portal = testing::contents(tax() / "portal.JSON");
  EXPECT_EQ(purpose_of(portal), "tax_portal_session");
  EXPECT_EQ(open_at_rest(portal, kKey).value().plaintext, "{\"token\": \"t\"}");
  // Six untouched files and login.json make seven names; portal.JSON lies in the other folder.
  EXPECT_EQ(names_in(gdt()).size(), std::size(untouched) + 1);  // no temporary file left behind

  SessionMigrationSummary second = run();
  EXPECT_EQ(second.gdt + second.tax, 0u);
  // Files that fail are kept unchanged, so the same three are counted again on each run.
  EXPECT_EQ(second.errors, 3u);
  // A file sealed anew would get another nonce and so other text. Equal contents therefore prove
  // that the second run did not rewrite it.
  EXPECT_EQ(testing::contents(gdt() / "login.json"), login);
}

// A missing folder is not an error, and the migration must not create it.
TEST_F(SessionMigration, WithoutSessionFoldersDoesNothing) {
  SessionMigrationSummary summary = run();
  EXPECT_EQ(summary.gdt + summary.tax + summary.errors, 0u);
  EXPECT_FALSE(fs::exists(gdt()));
  EXPECT_FALSE(fs::exists(tax()));
}

}  // namespace
}  // namespace sokara

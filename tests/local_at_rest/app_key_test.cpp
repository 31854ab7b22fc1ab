/*
 * Checks how the app key is loaded or created from two places, a base64 text file and an entry in
 * a key store, and which of them wins. Tests arrange the file, the entry, both or neither, call
 * the fixture's load, and compare the resulting key, the log text, the file and the entry. A file
 * that exists decides the outcome, then the entry, and only then is a key generated. A wrong
 * length stops the load in either place, while text that is not base64 stops it in the file but is
 * replaced in the store.
 */
#include "local_at_rest/app_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/base64.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// The mask keeps the nine permission bits, so the file type bits in st_mode do not disturb the
// comparison with 0600 or 0700.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

std::string key_text(const AppKey& key) {
  return base64_encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

// GoogleTest builds a new fixture for each test, so folder and store are not shared between tests.
// A later start of the program is imitated by a second load within one test.
class AppKeyTest : public ::testing::Test {
 protected:
  // The fixture makes neither folder below the temporary one, so the first load has to create
  // both.
  std::string data_dir() const { return (tmp_.path() / "data" / "com.sokara.app").string(); }
  std::filesystem::path key_file() const { return data_dir() + "/app.key"; }
  std::string stored() { return store_.read(kKeyringService, kKeyringAccount).secret; }

  // Loads the key and returns what it logged on standard error.
  std::string load(Result<AppKey>& out, KeyStore& store) {
    ::testing::internal::CaptureStderr();
    out = load_or_create_app_key(data_dir(), store);
    return ::testing::internal::GetCapturedStderr();
  }
  std::string load(Result<AppKey>& out) { return load(out, store_); }

  testing::TempDir tmp_;
  InMemoryKeyStore store_;
  // Starts as a failure, so ASSERT_OK(key_) can pass only after load has put a key here.
  Result<AppKey> key_ = Err::failed("not loaded");
};

TEST_F(AppKeyTest, FirstStartWritesAPrivateKeyFileAndTheStoreCopy) {
  std::string log = load(key_);
  ASSERT_OK(key_);
  std::string text = testing::contents(key_file());
  // 32 bytes make 44 characters: ten groups of three bytes give 40, and the last two bytes give
  // three more and one "=".
  EXPECT_THAT(text, MatchesRegex("[A-Za-z0-9+/]{43}="));
  EXPECT_EQ(text, key_text(*key_));
  EXPECT_EQ(mode_of(key_file()), 0600u);
  EXPECT_EQ(mode_of(data_dir()), 0700u);
  EXPECT_EQ(stored(), text);
  std::string fp = app_key_fingerprint(*key_);
  EXPECT_THAT(fp, MatchesRegex("[0-9a-f]{12}"));
  EXPECT_EQ(log, "[crypto] app.key source=generated_new bytes=32 fp=" + fp + "\n");
}

TEST_F(AppKeyTest, FingerprintIsTheStartOfTheKeysSha256) {
  AppKey key{};  // SHA-256 of 32 zero bytes begins 66687aadf862
  EXPECT_EQ(app_key_fingerprint(key), "66687aadf862");
}

TEST_F(AppKeyTest, WithoutACredentialStoreTheFileAloneCarriesTheKey) {
  UnavailableKeyStore none;
  std::string log = load(key_, none);
  ASSERT_OK(key_);
  EXPECT_THAT(log, StartsWith("[crypto] app.key source=generated_new bytes=32 fp="));
  Result<AppKey> again = Err::failed("");
  EXPECT_THAT(load(again, none), StartsWith("[crypto] app.key source=file "));
  ASSERT_OK(again);
  EXPECT_EQ(*again, *key_);
}

TEST_F(AppKeyTest, LaterStartsReuseTheFileAndRepairTheStoreCopy) {
  load(key_);
  ASSERT_OK(key_);
  std::string text = testing::contents(key_file());
  testing::put(key_file(), text + " \r\n");  // white space around the text is not part of the key
  ASSERT_OK(store_.remove(kKeyringService, kKeyringAccount));

  Result<AppKey> again = Err::failed("");
  std::string log = load(again);
  ASSERT_OK(again);
  EXPECT_EQ(*again, *key_);
  EXPECT_EQ(log, "[crypto] app.key source=file bytes=32 fp=" + app_key_fingerprint(*key_) + "\n");
  EXPECT_EQ(stored(), text + " \r\n");  // the copy is the file's text as read
}

TEST_F(AppKeyTest, ALostFileIsRestoredFromTheStoreWithTheSameKey) {
  load(key_);
  ASSERT_OK(key_);
  std::string text = testing::contents(key_file());
  std::filesystem::remove(key_file());
  // The first load has already written the entry once, so the later comparison needs the count
  // from this point, not zero.
  size_t writes = store_.write_count();

  Result<AppKey> again = Err::failed("");
  std::string log = load(again);
  ASSERT_OK(again);
  EXPECT_EQ(*again, *key_);
  EXPECT_EQ(log, "[crypto] app.key source=keyring→file bytes=32 fp=" + app_key_fingerprint(*key_) + "\n");
  EXPECT_EQ(testing::contents(key_file()), text);
  EXPECT_EQ(mode_of(key_file()), 0600u);
  EXPECT_EQ(store_.write_count(), writes);  // the entry is not rewritten
}

TEST_F(AppKeyTest, AStoreCopyThatIsNotBase64GivesWayToANewKey) {
  ASSERT_OK(store_.write(kKeyringService, kKeyringAccount, "không phải base64"));
  std::string log = load(key_);
  ASSERT_OK(key_);
  EXPECT_THAT(log, StartsWith("[crypto] app.key source=generated_new "));
  EXPECT_EQ(stored(), testing::contents(key_file()));
}

TEST_F(AppKeyTest, AStoreCopyOfTheWrongLengthStopsWithoutWritingAFile) {
  // This entry decodes without error but to 31 bytes, so it reaches the length check instead of
  // being replaced as undecodable text is.
  ASSERT_OK(store_.write(kKeyringService, kKeyringAccount, base64_encode(std::string(31, 'k'))));
  std::string log = load(key_);
  ASSERT_FALSE(key_.ok());
  EXPECT_THAT(key_.error(), StartsWith("app.key không hợp lệ (31 bytes, cần 32)."));
  EXPECT_FALSE(std::filesystem::exists(key_file()));
  EXPECT_EQ(log, "");
}

TEST_F(AppKeyTest, AKeyThatCannotBeSavedIsNeverUsed) {
  // A plain file takes the name of the parent folder, so data/com.sokara.app cannot be created and
  // the key file has nowhere to go.
  testing::put(tmp_.path() / "data", "a file where the folder should be");
  std::string log = load(key_);
  EXPECT_FALSE(key_.ok());
  EXPECT_EQ(store_.write_count(), 0u);
  EXPECT_EQ(log, "");
}

struct DamagedFile {
  const char* name;
  std::string text;
  const char* error_part;
};

class DamagedKeyFileTest : public AppKeyTest, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedKeyFileTest, StopsStartUpAndChangesNothing) {
  testing::put(key_file(), GetParam().text);
  // A usable key waits in the store, which shows that a damaged file is reported and not quietly
  // replaced from the entry.
  ASSERT_OK(store_.write(kKeyringService, kKeyringAccount, base64_encode(std::string(32, 'k'))));
  std::string log = load(key_);
  ASSERT_FALSE(key_.ok());
  EXPECT_THAT(key_.error(), HasSubstr(GetParam().error_part));
  EXPECT_EQ(testing::contents(key_file()), GetParam().text);
  EXPECT_EQ(stored(), base64_encode(std::string(32, 'k')));
  // The one write is the test's own, made above; the load adds none.
  EXPECT_EQ(store_.write_count(), 1u);
  EXPECT_EQ(log, "");
}

// Each text fails at a different check. Cutting 44 characters to 43 removes only the "=", the
// asterisks keep the length at 44 but leave the alphabet, and the empty text decodes to 0 bytes
// and so fails on length. The bytes FF FE cannot occur in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedKeyFileTest,
    ::testing::Values(DamagedFile{"fill_missing", base64_encode(std::string(32, 'a')).substr(0, 43), "base64"},
                      DamagedFile{"sixteen_bytes", base64_encode(std::string(16, 'a')),
                                  "app.key không hợp lệ (16 bytes, cần 32)."},
                      DamagedFile{"not_base64", std::string(40, '*') + "====", "base64"},
                      DamagedFile{"empty", "", "app.key không hợp lệ (0 bytes, cần 32)."},
                      DamagedFile{"not_utf8", "\xff\xfe" + base64_encode(std::string(32, 'a')), "UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara

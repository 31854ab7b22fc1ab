/*
 * Exercises the creation of settings.json in the data folder. Each test lays out a resources
 * folder and a data path under a temporary root, calls init_default_settings on them and reads the
 * result back through settings(). The text comes from an installed default_settings.json when
 * there is one, otherwise from the built-in text, and whatever already has the target name wins
 * over both.
 */
#include "main/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/fs.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    resources_ = root_ / "resources";
    // Two levels, neither created here, so init_default_settings has to make the whole path
    // itself.
    data_ = root_ / "data" / "nested";
    fs::create_directories(resources_);
  }
  std::string settings() { return read_file(data_ / "settings.json").value(); }

  testing::TempDir tmp_;
  fs::path root_;
  fs::path resources_;
  fs::path data_;
};

TEST_F(SettingsFile, BuiltInTextIsTheSixCrlfLines) {
  ASSERT_OK(init_default_settings(resources_, data_));
  EXPECT_EQ(settings(),
            "{\r\n  \"theme\": \"system\",\r\n  \"page_size\": 50,\r\n  \"default_sync_months\": 3,\r\n"
            "  \"crash_report_opt_in\": false\r\n}\r\n");
  EXPECT_EQ(settings().size(), 109u);
}

TEST_F(SettingsFile, InstalledDefaultIsCopiedByteForByteEvenWhenNotJson) {
  // The explicit length keeps the zero byte and what follows it: 9 characters of text, 0xFF, 0x00,
  // CR, LF and the brace make 14.
  const std::string bytes("not json \xFF\x00\r\n{", 14);
  ASSERT_OK(write_file_atomic(resources_ / "default_settings.json", bytes));
  ASSERT_OK(init_default_settings(resources_, data_));
  EXPECT_EQ(settings(), bytes);
}

TEST_F(SettingsFile, FolderNamedDefaultSettingsIsIgnored) {
  fs::create_directory(resources_ / "default_settings.json");
  ASSERT_OK(init_default_settings(resources_, data_));
  EXPECT_EQ(settings(), kDefaultSettingsText);
}

TEST_F(SettingsFile, AnythingAlreadyThereIsLeftAlone) {
  ASSERT_OK(write_file_atomic(resources_ / "default_settings.json", "{\"theme\": \"dark\"}"));
  fs::create_directories(data_);
  ASSERT_OK(write_file_atomic(data_ / "settings.json", "user's own"));
  ASSERT_OK(init_default_settings(resources_, data_));
  EXPECT_EQ(settings(), "user's own");

  // A folder under the target name counts as present too; its staying empty shows that nothing was
  // copied into it.
  fs::remove(data_ / "settings.json");
  fs::create_directory(data_ / "settings.json");
  ASSERT_OK(init_default_settings(resources_, data_));
  EXPECT_TRUE(fs::is_directory(data_ / "settings.json"));
  EXPECT_TRUE(fs::is_empty(data_ / "settings.json"));
}

TEST_F(SettingsFile, FailuresCarryTheSystemText) {
  ASSERT_OK(write_file_atomic(root_ / "blocker", "x"));
  // The parent is a regular file, so the folder cannot be created under it.
  Status no_folder = init_default_settings(resources_, root_ / "blocker" / "data");
  ASSERT_FALSE(no_folder.ok());
  EXPECT_NE(no_folder.error().find("Not a directory"), std::string::npos) << no_folder.error();

  // A regular file whose read fails, even for root: the process's memory at address 0 is never mapped.
  fs::create_symlink("/proc/self/mem", resources_ / "default_settings.json");
  Status copy = init_default_settings(resources_, data_);
  ASSERT_FALSE(copy.ok());
  EXPECT_EQ(copy.error(), settings_copy_error("Lỗi đọc/ghi của ổ đĩa (Input/output error, os error 5)"));
  // A failed copy must leave no settings.json behind, since the next call would leave it alone as
  // already there.
  EXPECT_FALSE(fs::exists(data_ / "settings.json"));
}

}  // namespace
}  // namespace sokara

// Download names: only a plain file name from the page's suggestion, never one that replaces a file.
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace sokara::shell {
namespace {

// Checks the two functions that name a download. safe_download_name is a pure string function and
// runs over a table of suggestions. unique_download_path depends on what the folder already holds,
// so its test fills a fresh temporary folder step by step and asks again after each change.
struct NameCase {
  const char* label;
  const char* suggested;
  const char* name;
};

class SafeDownloadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeDownloadName, KeepsOnlyTheLastComponent) {
  EXPECT_EQ(safe_download_name(GetParam().suggested), GetParam().name);
}

// A backslash parts folders just as a slash does, and a leading dot is kept, so "../../.bashrc"
// gives ".bashrc". Control characters are dropped, not replaced. Where no usable name is left, as
// with "", ".." or "thu-muc/", the result is "download".
INSTANTIATE_TEST_SUITE_P(Cases, SafeDownloadName,
                         ::testing::Values(NameCase{"Plain", "the-kho-2025.csv", "the-kho-2025.csv"},
                                           NameCase{"Vietnamese", "Sổ kho tháng 1.csv", "Sổ kho tháng 1.csv"},
                                           NameCase{"ParentFolders", "../../.bashrc", ".bashrc"},
                                           NameCase{"AbsolutePath", "/etc/passwd", "passwd"},
                                           NameCase{"Backslashes", "..\\..\\win.ini", "win.ini"},
                                           NameCase{"ControlCharacters", "a\nb\tc\x7f.csv", "abc.csv"},
                                           NameCase{"Empty", "", "download"}, NameCase{"DotDot", "..", "download"},
                                           NameCase{"FolderOnly", "thu-muc/", "download"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(UniqueDownloadPath, NumbersTheNameUntilItIsFree) {
  testing::TempDir dir;
  EXPECT_EQ(unique_download_path(dir.path(), "misa.csv"), dir.path() / "misa.csv");
  testing::put(dir.path() / "misa.csv", "1");
  testing::put(dir.path() / "misa (1).csv", "2");
  // With "misa.csv" and "misa (1).csv" both taken the count goes on to 2, and the number stands
  // before the extension.
  EXPECT_EQ(unique_download_path(dir.path(), "misa.csv"), dir.path() / "misa (2).csv");
  testing::put(dir.path() / "bao-cao", "x");
  EXPECT_EQ(unique_download_path(dir.path(), "bao-cao"), dir.path() / "bao-cao (1)");
  // A leading dot starts no extension, so the number goes at the end, as it does for "bao-cao".
  testing::put(dir.path() / ".hidden", "x");
  EXPECT_EQ(unique_download_path(dir.path(), ".hidden"), dir.path() / ".hidden (1)");
  // A link, even one that points nowhere, is taken: writing through it would land elsewhere.
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "link.csv");
  EXPECT_EQ(unique_download_path(dir.path(), "link.csv"), dir.path() / "link (1).csv");
}

}  // namespace
}  // namespace sokara::shell

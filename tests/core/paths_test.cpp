// The user's download folder as the desktop names it in user-dirs.dirs, under a home and a configuration folder of
// the test's own.
#include "core/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

using testing::EnvGuard;

struct DownloadCase {
  const char* name;
  const char* file;      // user-dirs.dirs, or null for none
  const char* expected;  // below home, or absolute
};

class DownloadDirTest : public ::testing::TestWithParam<DownloadCase> {
 protected:
  // The two folders must stay above the guards, whose initialisers take their paths. Destruction
  // runs in reverse, so the guards go before the folders they point to.
  testing::TempDir home_;
  testing::TempDir config_;
  // Given no value, so that a USERPROFILE of the machine cannot stand in for the test's home.
  EnvGuard profile_{"USERPROFILE", std::nullopt};
  EnvGuard home_env_{"HOME", home_.path().string()};
  EnvGuard config_env_{"XDG_CONFIG_HOME", config_.path().string()};
};

TEST_P(DownloadDirTest, Resolves) {
  const DownloadCase& c = GetParam();
  // With a null file the configuration folder stays empty, which is the NoFile case.
  if (c.file) testing::put(config_.path() / "user-dirs.dirs", c.file);
  const std::string expected(c.expected);
  // The temporary home is unknown when the table is built, so relative expectations are joined to
  // it here.
  EXPECT_EQ(resolve_download_dir(),
            expected.starts_with('/') ? std::filesystem::path(expected) : home_.path() / expected);
}

// Spaces around the name and the equals sign are accepted, \" inside the quotes becomes a plain
// quote, and a trailing slash is dropped. "$HOME/" names home itself and counts as no folder, so
// Downloads is used, as it is for relative or unquoted values. When the key appears twice, a then
// b, the later b is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadDirTest,
    ::testing::Values(DownloadCase{"NoFile", nullptr, "Downloads"},
                      DownloadCase{"VietnameseDesktop",
                                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Màn hình nền\"\n"
                                   "XDG_DOWNLOAD_DIR=\"$HOME/Tải xuống\"\n",
                                   "Tải xuống"},
                      DownloadCase{"AbsoluteWithTrailingSlash", "XDG_DOWNLOAD_DIR=\"/srv/tải/\"\n", "/srv/tải"},
                      DownloadCase{"EscapedQuote", "  XDG_DOWNLOAD_DIR = \"$HOME/a\\\"b\"\n", "a\"b"},
                      DownloadCase{"HomeItselfIsSwitchedOff", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "Downloads"},
                      DownloadCase{"RelativeIsNoDesktopForm", "XDG_DOWNLOAD_DIR=\"Tải xuống\"\n", "Downloads"},
                      DownloadCase{"UnquotedIsNoDesktopForm", "XDG_DOWNLOAD_DIR=$HOME/x\n", "Downloads"},
                      DownloadCase{"OtherFoldersOnly", "XDG_DOCUMENTS_DIR=\"$HOME/Tài liệu\"\n", "Downloads"},
                      DownloadCase{"LastLineCounts", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n",
                                   "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadDir, ConfigFolderDefaultsToHomeConfig) {
  testing::TempDir home;
  EnvGuard profile{"USERPROFILE", std::nullopt};
  EnvGuard home_env{"HOME", home.path().string()};
  // Without XDG_CONFIG_HOME the file is looked for in .config under HOME, which is why it is
  // written there next.
  EnvGuard config_env{"XDG_CONFIG_HOME", std::nullopt};
  testing::put(home.path() / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Tải xuống\"\n");
  EXPECT_EQ(resolve_download_dir(), home.path() / "Tải xuống");
}

}  // namespace
}  // namespace sokara

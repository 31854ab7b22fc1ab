/*
 * Checks how installation settings are read from a folder: a missing file or key falls back to the
 * struct's own defaults, while malformed content gives an error. The fixture gives a test its own
 * temporary folder, where installation.json is written before load_install_settings reads it. The
 * last test reads the resources folder of the source tree instead, so an edit to the shipped
 * settings can fail it.
 */
#include "core/install_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/fs.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class InstallSettingsFile : public ::testing::Test {
 protected:
  // Must stay above dir_, whose initialiser calls tmp_.path(): members are initialised in
  // declaration order.
  sokara::testing::TempDir tmp_;
  void write(std::string_view text) { ASSERT_OK(write_file_atomic(dir_ / "installation.json", text)); }
  fs::path dir_ = tmp_.path();
};

TEST_F(InstallSettingsFile, MissingFileGivesDefaults) {
  auto s = load_install_settings(dir_);
  ASSERT_OK(s);
  EXPECT_EQ(s->service_backend_url, InstallSettings{}.service_backend_url);
  EXPECT_EQ(s->zalo_default_secret, "");
}

TEST_F(InstallSettingsFile, PresentKeysReplaceDefaultsAndBaseLosesTrailingSlashes) {
  write(R"({"service_backend_url": "http://127.0.0.1:8080//", "zalo_default_secret": "s", "other": 1})");
  auto s = load_install_settings(dir_);
  ASSERT_OK(s);
  EXPECT_EQ(s->service_backend_url, "http://127.0.0.1:8080");
  EXPECT_EQ(s->zalo_default_secret, "s");
  EXPECT_EQ(s->public_probe_url, InstallSettings{}.public_probe_url);
}

TEST_F(InstallSettingsFile, MalformedFileIsAnErrorNamingIt) {
  // In turn: a known key of the wrong type, valid JSON that is no object, and text cut short.
  for (std::string_view text : {R"({"portal_probe_url": 5})", "[]", "{"}) {
    write(text);
    auto s = load_install_settings(dir_);
    ASSERT_FALSE(s.ok()) << text;
    EXPECT_THAT(s.error(), HasSubstr((dir_ / "installation.json").string()));
  }
}

TEST(ShippedInstallSettings, CarryTheBackendAndADefaultSecret) {
  auto s = load_install_settings(fs::path(SOKARA_SOURCE_DIR) / "resources");
  ASSERT_OK(s);
  EXPECT_EQ(s->service_backend_url, "https://api.sokara.vn");
  EXPECT_EQ(s->zalo_default_secret.size(), 21u);
  EXPECT_THAT(s->zalo_default_secret, MatchesRegex("[a-z0-9]+(-[a-z0-9]+)+"));
}

}  // namespace
}  // namespace sokara

// The real executable loads the window module from its own folder when it opens a window: found and whole, the
// window start goes on to the display (here one that does not exist); missing or broken, it stops with the loader's
// reason and a non-zero exit. The program's folder is a fresh one holding a link to the built executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace sokara::testing {
namespace {

namespace fs = std::filesystem;

enum class ModuleFile { built, missing, not_a_library };

struct ModuleCase {
  const char* name;
  ModuleFile module;
  const char* error;  // what the failed start says
};

class WindowModuleStart : public ::testing::TestWithParam<ModuleCase> {};

// The built file under `name` in `dir`: a hard link where the file system allows it, a copy elsewhere.
void place(const fs::path& built, const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::create_hard_link(built, dir / name, ec);
  if (ec) fs::copy_file(built, dir / name);
}

TEST_P(WindowModuleStart, OpensTheModuleBesideTheExecutableOrSaysWhy) {
  const auto& c = GetParam();
  TempDir tmp;
  const fs::path bin = tmp.path() / "bin";
  fs::create_directories(bin);
  const fs::path built = SOKARA_BINARY;
  place(built, bin, "sokara");
  if (c.module == ModuleFile::built) place(built.parent_path() / "libsokara_window.so", bin, "libsokara_window.so");
  if (c.module == ModuleFile::not_a_library) put(bin / "libsokara_window.so", "not a shared object\n");

  const std::string home = (tmp.path() / "home").string();
  const auto run = run_process({"env", "-u", "WAYLAND_DISPLAY", "-u", "SOKARA_WINDOW_SNAPSHOT", "GDK_BACKEND=x11",
                                "DISPLAY=:64999", "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                "XDG_STATE_HOME=" + home + "/state", "XDG_CACHE_HOME=" + home + "/cache",
                                "SOKARA_RESOURCE_DIR=" SOKARA_RESOURCE_DIR, (bin / "sokara").string()});
  EXPECT_NE(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
  if (c.module != ModuleFile::built) {
    EXPECT_NE(run.output.find((bin / "libsokara_window.so").string()), std::string::npos) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowModuleStart,
    ::testing::Values(ModuleCase{"Beside", ModuleFile::built, "Không mở được màn hình để hiển thị cửa sổ"},
                      ModuleCase{"Missing", ModuleFile::missing, "Không nạp được thư viện cửa sổ ứng dụng ("},
                      ModuleCase{"NotALibrary", ModuleFile::not_a_library,
                                 "Không nạp được thư viện cửa sổ ứng dụng ("}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara::testing

/*
 * Checks how stop() ends the process: exit code 1 and its text on standard error, with a colon
 * between the two parts when two are given. Each stop runs in a forked child, so the parent learns
 * of it through the exit code, the captured standard error and the files under tmp_. The crash
 * hook and the stop notice are installed inside the child's statement and so do not reach the
 * parent or the next test.
 */
#include "main/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/fs.h"
#include "crash_report/crash_report.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Death tests fork at the statement, so the child reports into the folder the parent then reads.
class Stop : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  testing::TempDir tmp_;
};

TEST_F(Stop, BeforeTheHookOnlyTheTextGoesToStandardError) {
  // Anchored at both ends, so a report line before or after the text would fail the match.
  EXPECT_EXIT(stop("Không tìm thấy app data dir"), ::testing::ExitedWithCode(1), "^Không tìm thấy app data dir\n$");
  EXPECT_FALSE(fs::exists(tmp_.path() / "crash_logs"));
}

constexpr int kStopLine = __LINE__ + 1;
[[noreturn]] void stop_on_a_known_line() { stop("Không thể khởi tạo database", "đĩa đầy"); }

TEST_F(Stop, AfterTheHookTheReportSaysWhereStopWasCalled) {
  EXPECT_EXIT(
      {
        crash_report::install_crash_panic_hook(tmp_.path());
        stop_on_a_known_line();
      },
      ::testing::ExitedWithCode(1),
      "\\[crash_report\\] panic at tests/main/setup_test\\.cpp:" + std::to_string(kStopLine) +
          ":[0-9]+\nKhông thể khởi tạo database: đĩa đầy\n");
  std::vector<fs::path> files(fs::directory_iterator(tmp_.path() / "crash_logs"), fs::directory_iterator{});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(read_file(files[0]).value(), HasSubstr("\nKhông thể khởi tạo database: đĩa đầy\n"));
}

// The front door's notice gets the same text once, after standard error; a stop inside it does not call it again.
TEST_F(Stop, TheTextIsAlsoSaidWhereTheUserLooksOnce) {
  const fs::path said = tmp_.path() / "said.txt";
  EXPECT_EXIT(
      {
        set_stop_notice([&said](const std::string& text) {
          // Appends to what is there, so a second call of the notice would show as a second line
          // in the file.
          auto before = read_file(said);
          (void)write_file_atomic(said, (before ? *before : std::string()) + text + "\n");
          stop("Lỗi khi chạy ứng dụng", "lần hai");
        });
        stop("Không thể khởi tạo database", "thư mục dữ liệu /du-lieu chỉ cho phép đọc");
      },
      ::testing::ExitedWithCode(1),
      "^Không thể khởi tạo database: thư mục dữ liệu /du-lieu chỉ cho phép đọc\nLỗi khi chạy ứng dụng: lần hai\n$");
  EXPECT_EQ(read_file(said).value(), "Không thể khởi tạo database: thư mục dữ liệu /du-lieu chỉ cho phép đọc\n");
}

}  // namespace
}  // namespace sokara

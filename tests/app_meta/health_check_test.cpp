#include "app_meta/health_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app_meta/commands.h"
#include "db/db_test_support.h"
#include "support/command_runner.h"
#include "support/result_assert.h"

namespace sokara {
namespace {

Reply call_health_check(const std::shared_ptr<AppState>& state) {
  testing::CommandRunner runner(app_meta::commands(), state);
  return runner.call("health_check");
}

TEST(HealthCheck, AWorkingDatabaseAnswersTheFixedReply) {
  testing::StartHarness h;
  auto state = h.start();
  ASSERT_OK(state);
  Reply reply = call_health_check(*state);
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.text,
            R"({"success":true,"data":{"db":"sqlite_connected","status":"ok","version":"0.1.16"},"error":null,)"
            R"("message":null})");
}

TEST(HealthCheck, AReadOnlyOrFullDataFolderIsSaid) {
  const std::filesystem::path dir = "/du-lieu";
  EXPECT_EQ(data_folder_problem(dir, {false, kMinFreeBytes}), std::nullopt);
  EXPECT_EQ(data_folder_problem(dir, {true, kMinFreeBytes * 100}),
            "Thư mục dữ liệu /du-lieu chỉ cho phép đọc: không lưu được thay đổi nào. Hãy kiểm tra ổ đĩa hoặc quyền "
            "ghi của thư mục.");
  EXPECT_EQ(data_folder_problem(dir, {false, (std::uint64_t{3} << 20) + 5}),
            "Ổ đĩa chứa thư mục dữ liệu /du-lieu đã đầy (còn 3 MB trống): hãy giải phóng dung lượng để tiếp tục lưu "
            "dữ liệu.");
}

// What the folder's own modes say, for the user the process runs as: root may write anywhere.
TEST(HealthCheck, AFolderIsReadOnlyWhenThisProcessMayNotMakeFilesInIt) {
  testing::TempDir tmp;
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::filesystem::perms mode;
    bool read_only;
  };
  const Case cases[] = {
      {"writable", std::filesystem::perms::owner_all, false},
      {"read and enter only", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, !root},
      {"write without entering", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, !root},
  };
  for (const Case& c : cases) {
    const auto dir = tmp.path() / c.name;
    std::filesystem::create_directory(dir);
    std::filesystem::permissions(dir, c.mode);
    EXPECT_EQ(folder_space(dir).read_only, c.read_only) << c.name;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  }
  EXPECT_FALSE(folder_space(tmp.path() / "khong-co").read_only);
}

TEST(HealthCheck, ADatabaseThatDoesNotAnswerRejectsWithItsError) {
  testing::TempDir tmp;
  db::PoolOptions options;
  options.max_connections = 1;
  options.acquire_timeout = std::chrono::milliseconds(20);
  auto state = std::make_shared<AppState>();
  state->data_dir = tmp.path();
  state->db = db::Pool::open((tmp.path() / "sokara.db").string(), options).value();
  auto busy = state->db->acquire();
  Reply reply = call_health_check(state);
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text, db::kAcquireTimeoutText);
}

}  // namespace
}  // namespace sokara

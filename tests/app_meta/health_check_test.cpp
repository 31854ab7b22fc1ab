#include "app_meta/health_check.h"

#include <gtest/gtest.h>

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
  // A folder the test may write into is neither.
  testing::TempDir tmp;
  EXPECT_FALSE(folder_space(tmp.path()).read_only);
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

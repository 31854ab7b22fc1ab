#include "app_meta/health_check.h"

#include <gtest/gtest.h>

#include "app_meta/commands.h"
#include "db/db_test_support.h"
#include "support/command_runner.h"

namespace sokara {
namespace {

Reply call_health_check(const std::shared_ptr<AppState>& state) {
  testing::CommandRunner runner(app_meta::commands(), state);
  return runner.call("health_check");
}

TEST(HealthCheck, AWorkingDatabaseAnswersTheFixedReply) {
  testing::StartHarness h;
  auto state = h.start();
  ASSERT_TRUE(state.ok()) << state.error();
  Reply reply = call_health_check(*state);
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.text,
            R"({"success":true,"data":{"db":"sqlite_connected","status":"ok","version":"0.1.16"},"error":null,)"
            R"("message":null})");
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

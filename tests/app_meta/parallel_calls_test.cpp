// Calls that wait on the network hold no thread another call needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "core/app_handle.h"
#include "db/app_state.h"
#include "dispatch/dispatcher.h"
#include "support/stand_in_server.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

using namespace std::chrono_literals;
using sokara::testing::DeadPort;
using ::testing::StartsWith;

// Answers in the order they arrive.
class Answers {
 public:
  Responder to(std::string name) {
    return [this, name](const Reply& reply) {
      std::lock_guard lock(mu_);
      answers_.emplace_back(name, reply);
      cv_.notify_all();
    };
  }
  // The answers once there are `n`, or those that came within `limit`.
  std::vector<std::pair<std::string, Reply>> wait_for(size_t n, std::chrono::milliseconds limit = 60s) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, limit, [&] { return answers_.size() >= n; });
    return answers_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, Reply>> answers_;
};

TEST(ParallelCalls, HealthCheckAnswersWhileFiftyNoticeCallsWaitOnASilentBackend) {
  constexpr size_t kPending = 50;
  testing::TempDir tmp;
  Runtime runtime;  // the sizes the process uses
  EventBus events;
  AppHandle app{tmp.path(), {}, {}, runtime, events, {}};
  auto state = std::make_shared<AppState>();
  state->data_dir = tmp.path();
  state->db = db::Pool::open((tmp.path() / "sokara.db").string()).value();
  app.states.set(state);
  std::optional<DeadPort> backend(std::in_place, DeadPort::Kind::silent);
  app.settings.service_backend_url = backend->url("");
  Dispatcher dispatcher(build_command_table(), app);
  Answers answers;

  for (size_t i = 0; i < kPending; ++i) {
    dispatcher.invoke("lay_thong_bao_app", CallPayload{.args = Json::object()}, answers.to("lay_thong_bao_app"));
  }
  dispatcher.invoke("health_check", CallPayload{.args = Json::object()}, answers.to("health_check"));

  auto first = answers.wait_for(1);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].first, "health_check");
  EXPECT_TRUE(first[0].second.resolved) << first[0].second.text;

  // Closing the backend's port resets the waiting connections: every notice call then answers with its warning.
  backend.reset();
  auto all = answers.wait_for(kPending + 1);
  ASSERT_EQ(all.size(), kPending + 1);
  for (const auto& [name, reply] : all) {
    if (name == "health_check") continue;
    EXPECT_THAT(reply.text, StartsWith(R"({"success":true,"data":{"items":[],"warning":"Không kết nối được BE)"));
  }
}

}  // namespace
}  // namespace sokara

// health_check round trips through the dispatcher, first with nothing else running, then while 50 lay_thong_bao_app
// calls wait on a backend that accepts connections and never answers. Prints the median, 95th percentile and
// maximum in milliseconds, and the ratio of the medians. Usage: parallel_calls_bench [round_trips] (default 200)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "core/app_handle.h"
#include "db/app_state.h"
#include "dispatch/dispatcher.h"
#include "support/stand_in_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace sokara;

struct Figures {
  double median, p95, max;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

// `n` health_check calls one after the other, each timed from dispatch to answer; nullopt if one is rejected.
std::optional<std::vector<double>> health_checks(Dispatcher& dispatcher, int n) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    std::promise<Reply> answer;
    const auto start = Clock::now();
    dispatcher.invoke("health_check", CallPayload{Json::object()}, [&](const Reply& r) { answer.set_value(r); });
    const Reply reply = answer.get_future().get();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!reply.resolved) {
      std::printf("health_check rejected: %s\n", reply.text.c_str());
      return std::nullopt;
    }
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int round_trips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  constexpr int kPending = 50;

  std::string pattern = (std::filesystem::temp_directory_path() / "sokara-calls-bench-XXXXXX").string();
  const std::filesystem::path data_dir = ::mkdtemp(pattern.data());
  Runtime runtime;
  EventBus events;
  AppHandle app{data_dir, {}, {}, runtime, events, {}};
  auto state = std::make_shared<AppState>();
  state->data_dir = data_dir;
  state->db = db::Pool::open((data_dir / "sokara.db").string()).value();
  app.states.set(state);
  std::optional<sokara::testing::DeadPort> backend(std::in_place, sokara::testing::DeadPort::Kind::silent);
  app.settings.service_backend_url = backend->url("");
  Dispatcher dispatcher(build_command_table(), app);

  auto idle = health_checks(dispatcher, round_trips);
  if (!idle) return 1;

  std::mutex mu;
  std::condition_variable cv;
  int notices_answered = 0;
  for (int i = 0; i < kPending; ++i) {
    dispatcher.invoke("lay_thong_bao_app", CallPayload{Json::object()}, [&](const Reply&) {
      std::lock_guard lock(mu);
      ++notices_answered;
      cv.notify_all();
    });
  }
  auto busy = health_checks(dispatcher, round_trips);
  if (!busy) return 1;
  int answered_meanwhile;
  {
    std::lock_guard lock(mu);
    answered_meanwhile = notices_answered;
  }

  const Figures a = figures(*idle);
  const Figures b = figures(*busy);
  std::printf("health_check round trip, %d calls each (ms)      median      p95      max\n", round_trips);
  std::printf("  nothing else running                       %8.3f %8.3f %8.3f\n", a.median, a.p95, a.max);
  std::printf("  while %d lay_thong_bao_app calls hang      %8.3f %8.3f %8.3f\n", kPending, b.median, b.p95, b.max);
  std::printf("  ratio of medians: %.2f; notice calls answered meanwhile: %d of %d; task threads: %zu\n",
              b.median / a.median, answered_meanwhile, kPending, runtime.tasks.size());

  // Closing the port resets the waiting connections; every notice call answers before the handle goes away.
  backend.reset();
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return notices_answered == kPending; });
  }
  std::filesystem::remove_all(data_dir);
  return 0;
}

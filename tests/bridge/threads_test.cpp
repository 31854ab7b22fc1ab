// Every thread of a serving process reports a crash, a stack overflow included: each carries an alternate signal
// stack for the crash hook, the bridge's event threads and its housekeeper as much as the pools' workers.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "bridge/bridge.h"
#include "core/app_handle.h"
#include "core/task_pool.h"
#include "core/thread.h"
#include "crash_report/crash_report.h"
#include "dispatch/dispatcher.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Recurses until the stack runs out; each frame keeps a few kilobytes so that it does not take long.
[[gnu::noinline]] int use_up_the_stack(int depth) {
  volatile char frame[4096];
  frame[depth % sizeof frame] = 1;
  if (depth == std::numeric_limits<int>::max()) return frame[0];
  return use_up_the_stack(depth + 1) + frame[1];
}

// A bridge over an empty command table, with the pools of a process.
struct Serving {
  explicit Serving(StaticSite site = {})
      : app{.data_dir = {}, .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}},
        dispatcher({}, app),
        bridge(dispatcher, events, BridgeOptions{.port = 0, .site = std::move(site)}) {
    EXPECT_OK(bridge.start());
  }
  void get(const std::string& path) {
    httplib::Client client("127.0.0.1", bridge.port());
    client.set_read_timeout(5s);
    (void)client.Get(path);
  }

  Runtime runtime{4, 2};
  EventBus events;
  AppHandle app;
  Dispatcher dispatcher;
  Bridge bridge;
};

// What each thread of the process found when a probing signal reached it.
constexpr size_t kMaxThreads = 256;
std::array<std::atomic<pid_t>, kMaxThreads> g_probed_tid{};
std::array<std::atomic<bool>, kMaxThreads> g_probed_alt_stack{};
std::atomic<size_t> g_probes{0};

extern "C" void probe_alt_stack(int) {
  stack_t current{};
  bool has = ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
             current.ss_size >= kAltSignalStackBytes;
  size_t slot = g_probes.fetch_add(1);
  if (slot >= kMaxThreads) return;
  g_probed_alt_stack[slot] = has;
  g_probed_tid[slot] = static_cast<pid_t>(::syscall(SYS_gettid));
}

std::string thread_name(pid_t tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(EveryThread, OfAServingBridgeCarriesAnAlternateSignalStack) {
  testing::TempDir dir;
  crash_report::install_crash_panic_hook(dir.path());  // gives this thread its own
  Serving serving;
  serving.get("/");
  std::promise<void> task_ran, blocking_ran;
  serving.runtime.tasks.submit([&] { task_ran.set_value(); });
  serving.runtime.blocking.submit([&] { blocking_ran.set_value(); });
  task_ran.get_future().wait();
  blocking_ran.get_future().wait();

  struct sigaction probe {
  }, previous{};
  probe.sa_handler = probe_alt_stack;
  sigemptyset(&probe.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR2, &probe, &previous), 0);
  std::vector<pid_t> threads;
  for (const auto& entry : fs::directory_iterator("/proc/self/task"))
    threads.push_back(std::stoi(entry.path().filename()));
  // A thread that ended between the listing and its signal is not waited for.
  size_t signalled = 0;
  for (pid_t tid : threads) signalled += ::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR2) == 0 ? 1 : 0;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (g_probes.load() < signalled && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ::sigaction(SIGUSR2, &previous, nullptr);

  std::map<std::string, bool> by_name;  // thread name -> every thread of that name has one
  for (size_t i = 0; i < std::min(g_probes.load(), kMaxThreads); ++i) {
    std::string name = thread_name(g_probed_tid[i]);
    auto [it, inserted] = by_name.emplace(name, true);
    it->second = it->second && g_probed_alt_stack[i];
  }
  EXPECT_EQ(g_probes.load(), signalled);
  for (const auto& [name, has] : by_name) EXPECT_TRUE(has) << "thread " << name << " has no alternate signal stack";
  for (const char* ours : {"sokara-http-0", "sokara-http-3", "sokara-httpkeep", "sokara-task", "sokara-blocking"}) {
    EXPECT_TRUE(by_name.count(ours)) << "no thread named " << ours;
  }
}

// Where a stack overflow happens.
struct OverflowCase {
  const char* name;
  std::function<void()> overflow;  // runs in the dying process after the hook is installed
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class StackOverflow : public ::testing::TestWithParam<OverflowCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_P(StackOverflow, OnEachKindOfThreadIsReported) {
  testing::TempDir dir;
  EXPECT_EXIT(
      {
        crash_report::install_crash_panic_hook(dir.path());
        GetParam().overflow();
        std::this_thread::sleep_for(60s);
      },
      ::testing::KilledBySignal(SIGSEGV), "\\[crash_report\\] panic at signal SIGSEGV\nSegmentation fault");
  std::string reports;
  for (const auto& entry : fs::directory_iterator(dir.path() / "crash_logs")) {
    std::stringstream text;
    text << std::ifstream(entry.path(), std::ios::binary).rdbuf();
    reports += text.str();
  }
  EXPECT_THAT(reports, HasSubstr("panic at signal SIGSEGV\nSegmentation fault\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StackOverflow,
    ::testing::Values(OverflowCase{"StartedThread",
                                   [] { start_thread("overflow", [] { use_up_the_stack(0); }).join(); }},
                      OverflowCase{"TaskThread",
                                   [] {
                                     static Runtime runtime(2, 1);
                                     runtime.tasks.submit([] { use_up_the_stack(0); });
                                   }},
                      OverflowCase{"BlockingThread",
                                   [] {
                                     static Runtime runtime(2, 1);
                                     runtime.blocking.submit([] { use_up_the_stack(0); });
                                   }},
                      OverflowCase{"BridgeEventThread",
                                   [] {
                                     // The site hook runs on the event thread that read the request.
                                     static Serving serving([](const std::string&) -> PageResponse {
                                       use_up_the_stack(0);
                                       return {};
                                     });
                                     serving.get("/");
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara::bridge

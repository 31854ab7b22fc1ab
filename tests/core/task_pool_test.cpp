#include "core/task_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/thread.h"

namespace sokara {
namespace {

using namespace std::chrono_literals;

// A count that tasks raise and tests wait on, with a limit so that a pool that starves its tasks fails the test
// instead of hanging it.
class Gate {
 public:
  void arrive() {
    std::lock_guard lock(mu_);
    ++arrived_;
    cv_.notify_all();
  }
  bool wait_for_arrivals(int n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return arrived_ >= n; });
  }
  int arrived() {
    std::lock_guard lock(mu_);
    return arrived_;
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  bool wait_open(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int arrived_ = 0;
  bool open_ = false;
};

TEST(TaskPool, TasksThatWaitOnEachOtherAllRunAtOnce) {
  // Far more tasks than processors, each waiting until every one has started: a fixed set of workers deadlocks.
  constexpr int kTasks = 200;
  Runtime runtime;
  Gate all_started;
  std::atomic<int> saw_everyone{0};
  for (int i = 0; i < kTasks; ++i) {
    runtime.tasks.submit([&] {
      all_started.arrive();
      if (all_started.wait_for_arrivals(kTasks)) ++saw_everyone;
    });
  }
  ASSERT_TRUE(all_started.wait_for_arrivals(kTasks));
  EXPECT_GE(runtime.tasks.size(), static_cast<size_t>(kTasks));
  EXPECT_EQ(runtime.blocking.size(), 0u);  // nothing was asked of the blocking pool
}

std::atomic<int> g_failures{0};
std::string g_failed_pool;

TEST(TaskPool, ATaskThatThrowsEndsAloneAndTheNextTaskRuns) {
  set_task_failure_handler([](std::exception_ptr error, const std::string& pool_name) {
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    g_failed_pool = pool_name;
    ++g_failures;
  });
  {
    TaskPool pool(1, TaskPool::kDefaultIdleTimeout, "sokara-test");
    Gate done;
    pool.submit([] { throw std::runtime_error("hỏng"); });
    pool.submit([&] { done.arrive(); });
    EXPECT_TRUE(done.wait_for_arrivals(1));
  }
  set_task_failure_handler(nullptr);
  EXPECT_EQ(g_failures.load(), 1);
  EXPECT_EQ(g_failed_pool, "sokara-test");
}

TEST(TaskPool, BeyondTheCapTasksWaitForAFreeWorker) {
  TaskPool pool(2);
  Gate started;
  Gate release;
  for (int i = 0; i < 3; ++i) {
    pool.submit([&] {
      started.arrive();
      release.wait_open();
    });
  }
  ASSERT_TRUE(started.wait_for_arrivals(2));
  EXPECT_FALSE(started.wait_for_arrivals(3, 100ms));
  EXPECT_EQ(pool.size(), 2u);
  release.open();
  EXPECT_TRUE(started.wait_for_arrivals(3));
}

TEST(TaskPool, IdleWorkersRetireAndNewOnesStartOnDemand) {
  TaskPool pool(8, 20ms);
  for (int round = 0; round < 2; ++round) {
    Gate started;
    Gate release;
    for (int i = 0; i < 4; ++i) {
      pool.submit([&] {
        started.arrive();
        release.wait_open();
      });
    }
    ASSERT_TRUE(started.wait_for_arrivals(4));
    EXPECT_EQ(pool.size(), 4u);
    release.open();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.size() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pool.size(), 0u) << "round " << round;
  }
}

// Calls that come one after another, as a page makes them, each find the workers waiting: every one is taken, none
// lost between its queueing and a worker's wake-up.
TEST(TaskPool, EachTaskQueuedWhileTheWorkersWaitIsTaken) {
  TaskPool pool(4);
  Gate ran;
  constexpr int kCalls = 2000;
  for (int i = 1; i <= kCalls; ++i) {
    pool.submit([&] { ran.arrive(); });
    ASSERT_TRUE(ran.wait_for_arrivals(i)) << "call " << i;
    std::this_thread::sleep_for(50us);  // the worker is back waiting before the next call comes
  }
}

TEST(TaskPool, EndingRunsEveryQueuedTaskAndWhatTheySubmit) {
  std::atomic<int> ran{0};
  {
    TaskPool pool(1);
    for (int i = 0; i < 100; ++i) {
      pool.submit([&] {
        ++ran;
        if (ran == 50) pool.submit([&] { ran += 1000; });
      });
    }
  }
  EXPECT_EQ(ran, 1100);
}

TEST(RunBlocking, GivesTheResultOrTheExceptionToTheCaller) {
  Runtime runtime(4, 1);
  EXPECT_EQ(run_blocking(runtime, [&] { return runtime.blocking.on_this_pool() ? 42 : -1; }), 42);
  EXPECT_THROW(run_blocking(runtime, []() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
  // On the one blocking thread, nested blocking work runs in place instead of waiting for that thread.
  EXPECT_EQ(run_blocking(runtime, [&] { return run_blocking(runtime, [] { return std::string("nested"); }); }),
            "nested");
}

// What a thread reports about itself.
struct ThreadFacts {
  bool alt_stack = false;
  size_t alt_stack_size = 0;
  std::string name;
};

ThreadFacts this_thread_facts() {
  ThreadFacts facts;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) {
    facts.alt_stack = true;
    facts.alt_stack_size = current.ss_size;
  }
  char name[16] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  facts.name = name;
  return facts;
}

void expect_our_thread(const ThreadFacts& facts, const std::string& name) {
  EXPECT_TRUE(facts.alt_stack) << name;
  EXPECT_EQ(facts.alt_stack_size, kAltSignalStackBytes) << name;
  EXPECT_EQ(facts.name, name);
}

TEST(Threads, EveryThreadWeStartHasANameAndAnAlternateSignalStack) {
  Runtime runtime(2, 1);
  std::promise<ThreadFacts> task, blocking;
  runtime.tasks.submit([&] { task.set_value(this_thread_facts()); });
  runtime.blocking.submit([&] { blocking.set_value(this_thread_facts()); });
  expect_our_thread(task.get_future().get(), "sokara-task");
  expect_our_thread(blocking.get_future().get(), "sokara-blocking");

  ThreadFacts plain, stoppable;
  start_thread("a-name-longer-than-fifteen", [&] { plain = this_thread_facts(); }).join();
  start_jthread("stoppable", [&](std::stop_token) { stoppable = this_thread_facts(); }).join();
  expect_our_thread(plain, "a-name-longer-t");
  expect_our_thread(stoppable, "stoppable");
}

// The name of every thread of the process, as the system shows them.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

TEST(Threads, AThreadIsSetUpBeforeItsStarterGoesOn) {
  // A thread signalled (or listed) right after it was started already carries its name, so its alternate stack.
  for (int i = 0; i < 50; ++i) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread worker = start_thread("sokara-started", [released] { released.wait(); });
    EXPECT_THAT(thread_names(), ::testing::Contains("sokara-started")) << "round " << i;
    release.set_value();
    worker.join();
  }
}

}  // namespace
}  // namespace sokara

#include "core/turn_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/stop_flag.h"

namespace sokara {
namespace {

using namespace std::chrono_literals;

// Work that takes and releases the lock in a tight loop never keeps out a caller that waits between its turns.
TEST(TurnLock, AWaiterGetsItsTurnBetweenTheTurnsOfABusyHolder) {
  TurnLock lock;
  std::atomic<bool> done{false};
  std::atomic<int> busy_turns{0};
  std::thread busy([&] {
    while (!done) {
      std::lock_guard turn(lock);
      ++busy_turns;
      std::this_thread::sleep_for(1ms);
    }
  });
  while (busy_turns < 3) std::this_thread::yield();
  for (int i = 0; i < 20; ++i) {
    const int before = busy_turns;
    lock.lock();
    // Only the turn under way when this caller came (and, on a loaded machine, one or two begun before it took its
    // place) went first: never a run of the holder's turns.
    EXPECT_LE(busy_turns - before, 3);
    lock.unlock();
  }
  done = true;
  busy.join();
}

// A waiter that gives up (its stop raised, its deadline passed) leaves its place, and the turn passes on past it.
TEST(TurnLock, AWaiterThatGivesUpLeavesAndTheTurnPassesOn) {
  struct Case {
    const char* name;
    bool by_deadline;
  };
  for (const Case& c : {Case{"StopRaised", false}, Case{"DeadlinePassed", true}}) {
    SCOPED_TRACE(c.name);
    TurnLock lock;
    lock.lock();
    StopFlag stop;
    std::atomic<bool> gave_up{false};
    std::thread quitter([&] {
      gave_up = c.by_deadline ? !lock.lock_until(std::chrono::steady_clock::now() + 100ms) : !lock.lock_unless(&stop);
    });
    std::atomic<bool> got_it{false};
    std::thread patient([&] {
      std::this_thread::sleep_for(50ms);  // comes after the quitter
      lock.lock();
      got_it = true;
      lock.unlock();
    });
    std::this_thread::sleep_for(100ms);
    stop.raise("dừng");
    quitter.join();
    EXPECT_TRUE(gave_up);
    EXPECT_FALSE(got_it);
    lock.unlock();
    patient.join();
    EXPECT_TRUE(got_it);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
  }
}

TEST(StopFlag, KeepsItsFirstReasonAndEndsWaitsAndPolls) {
  StopFlag stop;
  EXPECT_TRUE(stop.check());
  EXPECT_FALSE(stop.wait_for(1ms));
  const int fd = stop.fd();
  std::thread raiser([&] {
    std::this_thread::sleep_for(20ms);
    stop.raise("trang gọi đã đóng");
    stop.raise("lý do sau");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop.wait_for(60s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  raiser.join();
  EXPECT_EQ(stop.check().error(), "trang gọi đã đóng");
  EXPECT_EQ(stop.check().kind(), ErrorKind::Cancelled);
  ASSERT_GE(fd, 0);
  uint64_t count = 0;
  EXPECT_EQ(::read(fd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
}

}  // namespace
}  // namespace sokara

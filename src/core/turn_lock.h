// A lock that is handed to its waiters in the order they came, so work that takes and releases it again and again
// (a long download, page by page; one save after another) never keeps out a caller that waits between its turns; a
// waiter may give up when its stop flag is raised or its deadline passes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

#include "core/stop_flag.h"

namespace sokara {

class TurnLock {
 public:
  // Waits for this caller's turn.
  void lock();
  // Waits for this caller's turn unless `stop` is raised first (then false: not locked).
  bool lock_unless(const StopFlag* stop);
  // Waits for this caller's turn until `deadline` (then false: not locked).
  bool lock_until(std::chrono::steady_clock::time_point deadline);
  // Takes the lock only when it is free and nobody waits.
  bool try_lock();
  void unlock();

 private:
  // Waits for the turn of a new ticket until `stop` is raised or `deadline` passes (either may be absent).
  bool wait_turn(const StopFlag* stop, std::optional<std::chrono::steady_clock::time_point> deadline);
  // Moves the turn past tickets whose waiters gave up. Under mu_.
  void pass_abandoned();

  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t next_ = 0;     // the next ticket handed out
  uint64_t serving_ = 0;  // the ticket whose turn it is (held, or free when serving_ == next_)
  std::set<uint64_t> abandoned_;
};

}  // namespace sokara

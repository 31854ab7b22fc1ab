/*
 * Serves callers by ticket: wait_turn draws the next number and sleeps until serving_ reaches it,
 * and unlock moves serving_ on and wakes the waiters. One that gives up leaves its ticket in
 * abandoned_ for unlock to skip. mu_ guards all this state.
 */
#include "core/turn_lock.h"

namespace sokara {

void TurnLock::lock() { lock_unless(nullptr); }

bool TurnLock::lock_unless(const StopFlag* stop) { return wait_turn(stop, std::nullopt); }

bool TurnLock::lock_until(std::chrono::steady_clock::time_point deadline) { return wait_turn(nullptr, deadline); }

bool TurnLock::wait_turn(const StopFlag* stop, std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mu_);
  const uint64_t ticket = next_++;
  while (serving_ != ticket) {
    if (!stop && !deadline) {
      cv_.wait(lock);
      continue;
    }
    auto until = std::chrono::steady_clock::now() + StopFlag::kPollPeriod / 4;
    if (!stop || (deadline && *deadline < until)) until = *deadline;
    cv_.wait_until(lock, until);
    // A turn that came during the wait wins over a stop or deadline: abandoning the ticket being
    // served would leave no holder to unlock it.
    if (serving_ == ticket) break;
    if ((stop && stop->raised()) || (deadline && std::chrono::steady_clock::now() >= *deadline)) {
      abandoned_.insert(ticket);
      return false;
    }
  }
  return true;
}

bool TurnLock::try_lock() {
  std::lock_guard lock(mu_);
  if (serving_ != next_) return false;
  ++next_;
  return true;
}

void TurnLock::unlock() {
  {
    std::lock_guard lock(mu_);
    ++serving_;
    pass_abandoned();
  }
  cv_.notify_all();
}

// With 4 and 5 abandoned, unlocking 3 makes serving_ 4, then 6 here.
void TurnLock::pass_abandoned() {
  while (abandoned_.erase(serving_) > 0) ++serving_;
}

}  // namespace sokara

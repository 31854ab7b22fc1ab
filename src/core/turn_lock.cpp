#include "core/turn_lock.h"

namespace sokara {

void TurnLock::lock() { lock_unless(nullptr); }

bool TurnLock::lock_unless(const StopFlag* stop) {
  std::unique_lock lock(mu_);
  const uint64_t ticket = next_++;
  while (serving_ != ticket) {
    if (stop) {
      cv_.wait_for(lock, StopFlag::kPollPeriod / 4);
      if (serving_ != ticket && stop->raised()) {
        abandoned_.insert(ticket);
        return false;
      }
    } else {
      cv_.wait(lock);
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

void TurnLock::pass_abandoned() {
  while (abandoned_.erase(serving_) > 0) ++serving_;
}

}  // namespace sokara

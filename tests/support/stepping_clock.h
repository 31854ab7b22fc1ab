// A monotonic clock for tests of work judged by how long it took: it stands still until the test moves it, or, once
// given a step, moves on by that step at every reading, so the time work takes counts the times it looked at the
// clock, whatever the machine's load. Safe to read and move from several threads.
#pragma once

#include <atomic>
#include <chrono>

#include "core/clock.h"

namespace sokara::testing {

class SteppingClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override {
    const std::chrono::nanoseconds::rep step = step_.load();
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(ticks_.fetch_add(step) + step)));
  }
  // Moves the time on by `by` at once.
  void advance(std::chrono::nanoseconds by) { ticks_.fetch_add(by.count()); }
  // From now on every reading moves the time on by `step` first (zero: it stands still again).
  void step_each_reading(std::chrono::nanoseconds step) { step_.store(step.count()); }

 private:
  mutable std::atomic<std::chrono::nanoseconds::rep> ticks_{0};
  std::atomic<std::chrono::nanoseconds::rep> step_{0};
};

}  // namespace sokara::testing

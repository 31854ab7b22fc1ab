// The time of day as business code reads it: one injectable clock, and "today" and time stamps in local time; and
// the elapsed time by which work is judged quick or slow, injectable alike.
//
// Business code takes a `const Clock&` (the shell passes a SystemClock; tests a FakeClock they set), so every report
// that speaks of "today" or stamps a result can be tested on a fixed day. An end-to-end run may start the whole
// process's clock at a moment of its own (`shift_process_clock`), so what it sees never follows the day it runs on.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

namespace sokara {

// A source of the current time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

namespace clock_detail {
inline std::atomic<std::chrono::system_clock::rep> process_shift{0};
}

// Moves this process's clock by `by` from now on: SystemClock and `local_now()` read the computer's time plus the
// shift, and time goes on from there. Set once at start, only by an end-to-end run that fixes its day
// ($SOKARA_TEST_NOW, main/test_clock.h); zero otherwise.
inline void shift_process_clock(std::chrono::system_clock::duration by) {
  clock_detail::process_shift.store(by.count());
}

// How far this process's clock is moved from the computer's (zero unless an end-to-end run moved it).
inline std::chrono::system_clock::duration process_clock_shift() {
  return std::chrono::system_clock::duration(clock_detail::process_shift.load());
}

// The computer's own clock (moved as `shift_process_clock` says).
class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now() + process_clock_shift();
  }
};

// A clock that stands still at the time it was given until a test moves it; safe to move from another thread.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::chrono::system_clock::time_point at) : ticks_(at.time_since_epoch().count()) {}
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(ticks_.load()));
  }
  void set(std::chrono::system_clock::time_point at) { ticks_.store(at.time_since_epoch().count()); }
  void advance(std::chrono::system_clock::duration by) { ticks_.fetch_add(by.count()); }

 private:
  std::atomic<std::chrono::system_clock::rep> ticks_;
};

// A source of elapsed time, for judging how long work takes; the wall clock's changes never move it.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The computer's monotonic clock.
class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

// The process's one SteadyClock.
inline const MonotonicClock& steady_time() {
  static const SteadyClock clock;
  return clock;
}

// The broken-down local time of `at`, in the computer's time zone.
inline std::tm local_tm(std::chrono::system_clock::time_point at) {
  const time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm out{};
  localtime_r(&seconds, &out);
  return out;
}

// Today's date in local time.
inline std::chrono::year_month_day local_today(const Clock& clock) {
  const std::tm t = local_tm(clock.now());
  return std::chrono::year_month_day{std::chrono::year{t.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(t.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(t.tm_mday)}};
}

// The current local time as "YYYY-MM-DD HH:MM:SS", the stamp of results.
inline std::string local_time_stamp(const Clock& clock) {
  const std::tm t = local_tm(clock.now());
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace sokara

// The time of day as business code reads it: one injectable clock, and "today" and time stamps in local time.
//
// Business code takes a `const Clock&` (the shell passes a SystemClock; tests a FakeClock they set), so every report
// that speaks of "today" or stamps a result can be tested on a fixed day.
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

// The computer's own clock.
class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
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

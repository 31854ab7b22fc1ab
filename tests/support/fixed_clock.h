// A fixed day for a test whose code reads this process's clock (SystemClock, local_now()): for the test's life the
// clock is moved, as an end-to-end run's SOKARA_TEST_NOW moves it (main/test_clock.h), to noon of a day of the test's
// own and runs on from there, so rows dated from "today" and the code under test agree on every day the test runs,
// near midnight too.
#pragma once

#include <fmt/format.h>
#include <time.h>

#include <chrono>
#include <string>

#include "core/clock.h"

namespace sokara::testing {

class FixedProcessClock {
 public:
  explicit FixedProcessClock(std::chrono::year_month_day day = std::chrono::year{2025} / 6 / 18) : day_(day) {
    std::tm noon{};
    noon.tm_year = static_cast<int>(day.year()) - 1900;
    noon.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
    noon.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    shift_process_clock(std::chrono::system_clock::from_time_t(mktime(&noon)) - std::chrono::system_clock::now());
  }
  ~FixedProcessClock() { shift_process_clock({}); }
  FixedProcessClock(const FixedProcessClock&) = delete;
  FixedProcessClock& operator=(const FixedProcessClock&) = delete;

  // "YYYY-MM-DD" of the day `days_ago` days before the fixed day (0: the fixed day itself).
  std::string day(int days_ago = 0) const {
    const std::chrono::year_month_day d{std::chrono::sys_days(day_) - std::chrono::days(days_ago)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
  }

 private:
  std::chrono::year_month_day day_;
};

}  // namespace sokara::testing

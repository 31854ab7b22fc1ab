#include "core/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>

namespace sokara {
namespace {

using namespace std::chrono;

// Runs the test in a fixed time zone, so local dates do not depend on the machine's.
class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "ICT-7", 1);  // POSIX form: UTC+7 without the time-zone database
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(LocalTimeTest, TodayAndStampsAreLocal) {
  // 2024-03-05 18:30:15 UTC is already 6 March in Viet Nam (UTC+7).
  FakeClock clock(sys_days{year{2024} / 3 / 5} + hours{18} + minutes{30} + seconds{15});
  EXPECT_EQ(local_today(clock), (year_month_day{year{2024}, month{3}, day{6}}));
  EXPECT_EQ(local_time_stamp(clock), "2024-03-06 01:30:15");
  clock.advance(hours{-2});
  EXPECT_EQ(local_today(clock), (year_month_day{year{2024}, month{3}, day{5}}));
  clock.set(sys_days{year{2023} / 12 / 31} + hours{17});
  EXPECT_EQ(local_time_stamp(clock), "2024-01-01 00:00:00");
}

TEST(SystemClockTest, FollowsTheComputerClock) {
  const SystemClock clock;
  const auto before = system_clock::now();
  const auto now = clock.now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, system_clock::now());
}

}  // namespace
}  // namespace sokara

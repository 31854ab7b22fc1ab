/*
 * Checks that start_test_clock moves the process's clock to the local moment given in
 * SOKARA_TEST_NOW, and that an absent or malformed value leaves it unmoved. SystemClock and
 * local_now both follow one shift shared by the whole process, so the cases that must change
 * nothing look at process_clock_shift directly.
 */
#include "main/test_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/clock.h"
#include "core/local_time.h"
#include "support/env_guard.h"
#include "support/result_assert.h"

namespace sokara {
namespace {

using testing::EnvGuard;

// Each case leaves the process's clock as it found it.
class TestClock : public ::testing::Test {
 protected:
  void TearDown() override { shift_process_clock({}); }
};

TEST_F(TestClock, ARunsOwnMomentIsTodayForEveryClockAndTimeGoesOn) {
  EnvGuard at("SOKARA_TEST_NOW", "2026-11-18T10:00:00");
  ASSERT_OK(start_test_clock());
  // Sixteen characters reach as far as the minute, so the few seconds that may pass after the
  // start do not matter.
  EXPECT_EQ(local_time_stamp(SystemClock()).substr(0, 16), "2026-11-18 10:00");
  EXPECT_EQ(format_local_datetime(local_now()).substr(0, 16), "2026-11-18 10:00");
  const auto first = SystemClock().now();
  EXPECT_GE(SystemClock().now(), first);
}

TEST_F(TestClock, WithoutTheVariableTheComputersClockStays) {
  EnvGuard unset("SOKARA_TEST_NOW", std::nullopt);
  ASSERT_OK(start_test_clock());
  EXPECT_EQ(process_clock_shift(), std::chrono::system_clock::duration::zero());
}

TEST_F(TestClock, AMomentOfAnotherFormIsRefusedAndTheClockStays) {
  // In turn: a day that does not exist, a missing time, another order of fields, and a zone suffix
  // on what is read as local time.
  for (const char* text : {"2026-02-30T10:00:00", "2026-11-18", "18/11/2026 10:00:00", "2026-11-18T10:00:00Z"}) {
    EnvGuard at("SOKARA_TEST_NOW", text);
    const Status started = start_test_clock();
    ASSERT_FALSE(started.ok()) << text;
    EXPECT_NE(started.error().find("SOKARA_TEST_NOW"), std::string::npos) << started.error();
    EXPECT_EQ(process_clock_shift(), std::chrono::system_clock::duration::zero()) << text;
  }
}

}  // namespace
}  // namespace sokara

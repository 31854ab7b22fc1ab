/*
 * Checks that run_in_units splits a range of items so that each is handled exactly once, runs unit
 * zero on the calling thread, and reports a failure only after the other units have run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/thread.h"

namespace sokara {
namespace {

TEST(RunInUnits, EveryItemOnceUnitZeroOnTheCallerAndTheLowestFailureThrown) {
  struct Case {
    std::size_t count, threads, units;
  };
  for (const Case c : {Case{1000, 3, 16}, Case{7, 4, 7}, Case{5, 8, 3}, Case{0, 2, 2}, Case{10, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.units) + " units");
    std::vector<std::atomic<int>> seen(c.count);
    // A default id equals no running thread's, so the check after the call also fails when unit
    // zero was never run, even with no items.
    std::thread::id unit_zero;
    run_in_units("test-units", c.count, c.threads, c.units, [&](std::size_t unit, std::size_t first, std::size_t last) {
      if (unit == 0) unit_zero = std::this_thread::get_id();
      for (std::size_t i = first; i < last; ++i) ++seen[i];
    });
    EXPECT_EQ(unit_zero, std::this_thread::get_id());
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(seen[i].load(), 1) << "item " << i;
  }

  std::atomic<int> ran{0};
  try {
    run_in_units("test-units", 160, 4, 16, [&](std::size_t unit, std::size_t, std::size_t) {
      ++ran;
      // Whichever of the two throws first, the caller must get unit 5's.
      if (unit == 9 || unit == 5) throw std::runtime_error("unit " + std::to_string(unit));
    });
    ADD_FAILURE() << "no failure thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unit 5");
  }
  EXPECT_EQ(ran.load(), 16);  // a failed unit does not keep the others from running
}

}  // namespace
}  // namespace sokara

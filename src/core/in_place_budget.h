// A bound on the time a thread that must answer others soon (a front door's own) lends to one call: the dispatcher
// opens a budget around a call it runs there, and the work that could take long or wait (the store's statements,
// its connections) asks the budget first and gives up once it is spent, so that the call runs again on a pool and
// the thread is back for its other callers within the budget, whatever the call asked for.
#pragma once

#include <chrono>

#include "core/clock.h"

namespace sokara {

class InPlaceBudget {
 public:
  // Opens a budget of `budget` from now on `clock` for the calling thread, until it is destroyed (on the same
  // thread). A budget opened while another is open on the thread replaces it until then. `clock` outlives it.
  explicit InPlaceBudget(std::chrono::nanoseconds budget, const MonotonicClock& clock = steady_time());
  ~InPlaceBudget();
  InPlaceBudget(const InPlaceBudget&) = delete;
  InPlaceBudget& operator=(const InPlaceBudget&) = delete;

  // The budget open on the calling thread; none on a thread without one.
  static InPlaceBudget* current();

  // True once the time is spent or the work gave up: the work then stops at once, and what it did is thrown away.
  // Reads the clock, so work calls it between steps.
  bool spent();
  // The work gives up before its time is spent, because it would have to wait.
  void give_up() { given_up_ = true; }
  // Whether the work gave up (spent() said so once, or give_up was called).
  bool given_up() const { return given_up_; }

 private:
  const MonotonicClock* clock_;
  std::chrono::steady_clock::time_point deadline_;
  bool given_up_ = false;
  InPlaceBudget* outer_;
};

}  // namespace sokara

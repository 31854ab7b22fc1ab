/*
 * Budgets on one thread form a stack linked through outer_, with open_budget at the innermost, so
 * they must be destroyed in reverse order of opening.
 */
#include "core/in_place_budget.h"

namespace sokara {

namespace {

thread_local InPlaceBudget* open_budget = nullptr;

}  // namespace

InPlaceBudget::InPlaceBudget(std::chrono::nanoseconds budget, const MonotonicClock& clock)
    : clock_(&clock), deadline_(clock.now() + budget), outer_(open_budget) {
  open_budget = this;
}

InPlaceBudget::~InPlaceBudget() { open_budget = outer_; }

InPlaceBudget* InPlaceBudget::current() { return open_budget; }

bool InPlaceBudget::spent() {
  // Once set, the flag stays set and spares further clock reads.
  if (!given_up_ && clock_->now() >= deadline_) given_up_ = true;
  return given_up_;
}

}  // namespace sokara

#include "db/commit_group.h"

#include <exception>
#include <optional>
#include <vector>

#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::db {

namespace {

// The group this thread is leading, while it runs the group's writes.
thread_local const CommitGroup* leading_here = nullptr;

}  // namespace

struct CommitGroup::Waiter {
  const GroupedWrite* write;
  Status outcome{};
  std::exception_ptr thrown{};
  bool done = false;

  // Runs the write, keeping what it threw for its own caller.
  void run_on(Connection& conn) {
    try {
      thrown = nullptr;
      outcome = (*write)(conn);
    } catch (...) {
      thrown = std::current_exception();
      outcome = Err::failed("write failed");
    }
  }
};

namespace {

// The waiter's write in a transaction of its own.
template <class W>
void run_alone(Pool& pool, W& waiter) {
  auto conn = pool.acquire();
  if (!conn) {
    waiter.outcome = conn.err();
    return;
  }
  auto tx = Transaction::begin(**conn, Transaction::Mode::immediate);
  if (!tx) {
    waiter.outcome = tx.err();
    return;
  }
  waiter.run_on(**conn);
  if (waiter.outcome) waiter.outcome = tx->commit();
}

// Every write of `group` in one transaction, each within its savepoint, committed once; false when the transaction
// itself failed and nothing of the group was kept.
template <class W>
bool commit_as_one(Pool& pool, const std::vector<W*>& group) {
  auto conn = pool.acquire();
  if (!conn) {
    // Alone, each would wait its own acquire time-out to fail alike.
    for (W* w : group) w->outcome = conn.err();
    return true;
  }
  auto tx = Transaction::begin(**conn, Transaction::Mode::immediate);
  if (!tx) return false;
  for (W* w : group) {
    {
      auto step = Savepoint::begin(**conn);
      if (!step) return false;
      w->run_on(**conn);
      if (w->outcome && (*conn)->autocommit()) return false;  // its write ended the transaction
      if (w->outcome && !step->release()) return false;
    }  // a failed write's savepoint rolls it back here
    if ((*conn)->autocommit()) return false;
  }
  return tx->commit().ok();
}

}  // namespace

Status CommitGroup::run(Pool& pool, const GroupedWrite& write) {
  Waiter me{&write};
  if (leading_here == this) {
    run_alone(pool, me);
  } else {
    std::unique_lock lock(mu_);
    queue_.push_back(&me);
    while (!me.done) {
      if (!leading_) {
        lead(pool, lock);
      } else {
        done_.wait(lock);
      }
    }
  }
  if (me.thrown) std::rethrow_exception(me.thrown);
  return me.outcome;
}

void CommitGroup::lead(Pool& pool, std::unique_lock<std::mutex>& lock) {
  leading_ = true;
  std::vector<Waiter*> group;
  while (!queue_.empty() && group.size() < kMaxWrites) {
    group.push_back(queue_.front());
    queue_.pop_front();
  }
  lock.unlock();
  leading_here = this;
  // A write that came alone runs as it would without the group: its transaction's failure is its own, tried once.
  if (group.size() == 1) {
    run_alone(pool, *group.front());
  } else if (!commit_as_one(pool, group)) {
    for (Waiter* w : group) run_alone(pool, *w);
  }
  leading_here = nullptr;
  lock.lock();
  for (Waiter* w : group) w->done = true;
  leading_ = false;
  done_.notify_all();
}

}  // namespace sokara::db

// One commit for many writers: writes that come while a commit is under way wait for it, then one of them leads the
// next group, running every write queued in the order they came inside one IMMEDIATE transaction, each within a
// savepoint of its own, and commits once; each caller returns only once the commit that holds its write is done (on
// disk, with synchronous=FULL), so the log is flushed once per group instead of once per write.
//
// A write that fails is rolled back to its savepoint and fails alone. When the shared transaction itself fails (it
// cannot begin, a write leaves it rolled back, the commit fails) every write of that group runs again alone, in a
// transaction of its own, so each caller gets the outcome it would have had without the group. A write that finds no
// other queued runs alone at once, tried once as it would be without the group. What a write throws is thrown to its
// own caller.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "core/result.h"

namespace sokara::db {

class Connection;
class Pool;

// A write of a group: runs on the group's connection inside its transaction (it never begins or ends one itself), may
// run a second time (alone, after its group failed) and then writes its whole outcome again.
using GroupedWrite = std::function<Status(Connection&)>;

class CommitGroup {
 public:
  // At most this many writes share one commit.
  static constexpr std::size_t kMaxWrites = 64;

  // Runs `write` in the next group of `pool`'s writers and waits until that group has committed; the write's own
  // failure, or the commit's. Called again from inside a write of a group, it runs `write` alone.
  Status run(Pool& pool, const GroupedWrite& write);

 private:
  struct Waiter;
  // Takes the queued writes and commits them, with `lock` released meanwhile.
  void lead(Pool& pool, std::unique_lock<std::mutex>& lock);

  std::mutex mu_;
  std::condition_variable done_;
  std::deque<Waiter*> queue_;
  bool leading_ = false;
};

}  // namespace sokara::db

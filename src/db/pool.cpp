#include "db/pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/in_place_budget.h"
#include "core/thread.h"
#include "db/wal_checkpointer.h"

namespace sokara::db {

namespace {

using Clock = std::chrono::steady_clock;

// A connection with the times that decide when it is closed.
struct Slot {
  Connection conn;
  Clock::time_point created;
  Clock::time_point idle_since;
};

// A caller queued for a connection: it is handed either a connection given back, or the right to open a new one.
struct Waiter {
  std::condition_variable cv;
  std::optional<Slot> handed;
  bool may_open = false;
};

// The failure of an acquire under an in-place budget that would have to wait; the call gives the budget up and runs
// again where it may wait, so nobody reads this.
constexpr const char* kWouldWaitText = "Chưa có kết nối cơ sở dữ liệu rảnh";

Result<Connection> connect(const std::string& path, const PoolOptions& options, WalCheckpointer& checkpointer,
                           const std::shared_ptr<TurnLock>& write_turn) {
  auto conn = Connection::open(path);
  if (!conn) return conn;
  conn->set_busy_timeout(static_cast<int>(options.busy_timeout.count()));
  if (!options.read_only) conn->share_write_turn(write_turn);
  const char* synchronous = options.sync_every_commit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
  const std::string size_limit = "PRAGMA journal_size_limit=" + std::to_string(options.journal_size_limit);
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", synchronous, size_limit.c_str()}) {
    if (auto st = conn->exec_script(pragma); !st) return st.err();
  }
  if (options.read_only) {
    if (auto st = conn->exec_script("PRAGMA query_only=ON"); !st) return st.err();
  }
  checkpointer.attach(*conn);
  return conn;
}

// A connection that sat idle may have been left unusable; a cheap statement tells, compiled once per connection so
// that lending a connection costs no statement compilation.
bool still_usable(Connection& conn) {
  if (!conn.autocommit()) return false;
  auto probe = conn.prepare_cached("SELECT 1");
  if (!probe) return false;
  const bool ok = (*probe)->step().ok();
  (*probe)->reset();
  return ok;
}

}  // namespace

struct Pool::State {
  std::string path;
  PoolOptions options;
  // Declared before the connections: every connection of the pool reports its commits to it, so it ends after them.
  std::unique_ptr<WalCheckpointer> checkpointer;
  CommitGroup commits;
  // The writers' turn, shared by every connection of a pool that writes.
  std::shared_ptr<TurnLock> write_turn = std::make_shared<TurnLock>();

  mutable std::mutex mu;
  std::deque<Slot> idle;  // most recently given back at the back
  std::deque<Waiter*> waiters;
  size_t open = 0;
  bool closed = false;

  std::condition_variable reaper_cv;
  std::thread reaper;

  bool expired(const Slot& slot, Clock::time_point now) const {
    return now - slot.created >= options.max_lifetime || now - slot.idle_since >= options.idle_timeout;
  }

  // One connection fewer is open: the first waiter, if any, may open one in its place. Caller holds `mu`.
  void release_capacity() {
    --open;
    if (waiters.empty() || closed) return;
    Waiter* w = waiters.front();
    waiters.pop_front();
    w->may_open = true;
    ++open;
    w->cv.notify_one();
  }

  // Takes a connection back: to the first waiter, to the idle list, or closed. The closing happens outside the lock.
  void give_back(Slot slot) {
    std::optional<Slot> to_close;
    slot.conn.set_busy_timeout(static_cast<int>(options.busy_timeout.count()));  // lent under a budget without it
    {
      std::lock_guard lock(mu);
      auto now = Clock::now();
      if (closed || now - slot.created >= options.max_lifetime || !slot.conn.autocommit()) {
        to_close.emplace(std::move(slot));
        release_capacity();
      } else if (!waiters.empty()) {
        Waiter* w = waiters.front();
        waiters.pop_front();
        w->handed.emplace(std::move(slot));
        w->cv.notify_one();
      } else {
        slot.idle_since = now;
        idle.push_back(std::move(slot));
      }
    }
  }

  // Closes idle connections that have been idle too long or are too old.
  void reap() {
    std::vector<Slot> to_close;
    {
      std::lock_guard lock(mu);
      auto now = Clock::now();
      for (auto it = idle.begin(); it != idle.end();) {
        if (expired(*it, now)) {
          to_close.push_back(std::move(*it));
          it = idle.erase(it);
          release_capacity();
        } else {
          ++it;
        }
      }
    }
  }

  void run_reaper() {
    std::unique_lock lock(mu);
    while (!closed) {
      reaper_cv.wait_for(lock, options.reap_interval);
      if (closed) break;
      lock.unlock();
      reap();
      lock.lock();
    }
  }

  Result<Slot> open_slot() {
    auto conn = connect(path, options, *checkpointer, write_turn);
    if (!conn) {
      std::lock_guard lock(mu);
      release_capacity();
      return conn.err();
    }
    auto now = Clock::now();
    return Slot{std::move(conn.value()), now, now};
  }
};

struct PooledConnection::Lease {
  std::shared_ptr<Pool::State> state;
  Slot slot;
};

PooledConnection::PooledConnection(std::unique_ptr<Lease> lease) : lease_(std::move(lease)) {
  conn_ = &lease_->slot.conn;
}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : lease_(std::move(other.lease_)), conn_(other.conn_) {
  other.conn_ = nullptr;
}

PooledConnection::~PooledConnection() {
  if (lease_) lease_->state->give_back(std::move(lease_->slot));
}

Pool::Pool(std::shared_ptr<State> state) : state_(std::move(state)) {}

Result<std::shared_ptr<Pool>> Pool::open(const std::string& path, const PoolOptions& options) {
  auto state = std::make_shared<State>();
  state->path = path;
  state->options = options;
  state->open = 1;
  state->checkpointer = std::make_unique<WalCheckpointer>(path, options.checkpoint_frames, options.fold_after_idle);
  auto first = state->open_slot();
  if (!first) return first.err();
  state->idle.push_back(std::move(first.value()));
  state->reaper = start_thread("sokara-db-reap", [s = state.get()] { s->run_reaper(); });
  return std::shared_ptr<Pool>(new Pool(std::move(state)));
}

Pool::~Pool() {
  std::deque<Slot> to_close;
  {
    std::lock_guard lock(state_->mu);
    state_->closed = true;
    to_close.swap(state_->idle);
    state_->open -= to_close.size();
  }
  state_->reaper_cv.notify_all();
  if (state_->reaper.joinable()) state_->reaper.join();
  state_->checkpointer->stop();
}

template <class S>
PooledConnection Pool::lend(S slot) {
  using Lease = PooledConnection::Lease;
  return PooledConnection(std::unique_ptr<Lease>(new Lease{state_, std::move(slot)}));
}

// An idle connection that is still good, or (Taking::any) a new one while fewer than the maximum are open; none when
// every connection is lent or callers already wait. Called with `lock` held; returns with it held.
Result<std::optional<PooledConnection>> Pool::lend_at_once(std::unique_lock<std::mutex>& lock, Taking taking) {
  State& s = *state_;
  const bool any = taking == Taking::any;
  for (;;) {
    if (s.closed) return Err::database("Pool cơ sở dữ liệu đã đóng");
    // Callers already queued come first; an idle connection only exists while nobody waits. Closing one past its
    // age may take a while (the last connection copies the log back), so only a caller that may wait does it.
    if (s.waiters.empty() && !s.idle.empty() && (any || !s.expired(s.idle.back(), Clock::now()))) {
      Slot slot = std::move(s.idle.back());
      s.idle.pop_back();
      lock.unlock();
      if (!s.expired(slot, Clock::now()) && still_usable(slot.conn)) {
        std::optional<PooledConnection> lent(lend(std::move(slot)));
        lock.lock();
        return lent;
      }
      { Slot discarded = std::move(slot); }
      lock.lock();
      s.release_capacity();
      continue;
    }
    if (any && s.waiters.empty() && s.open < s.options.max_connections) {
      ++s.open;
      lock.unlock();
      // A failed opening gives its capacity back itself.
      auto slot = s.open_slot();
      std::optional<PooledConnection> lent;
      if (slot) lent.emplace(lend(std::move(slot.value())));
      lock.lock();
      if (!slot) return slot.err();
      return lent;
    }
    return std::optional<PooledConnection>();
  }
}

Result<std::optional<PooledConnection>> Pool::try_acquire() {
  // A second connection is for work beside the caller's own, on another thread, which no budget would bound.
  if (InPlaceBudget::current()) return std::optional<PooledConnection>();
  std::unique_lock lock(state_->mu);
  return lend_at_once(lock, Taking::any);
}

std::optional<PooledConnection> Pool::try_acquire_idle() {
  std::unique_lock lock(state_->mu);
  auto lent = lend_at_once(lock, Taking::ready_idle);
  if (!lent || !*lent) return std::nullopt;
  // Under a budget a busy database fails at once, and gives the budget up (db/sqlite.h).
  if (InPlaceBudget::current()) (**lent)->set_busy_timeout(0);
  return std::move(*lent);
}

Result<PooledConnection> Pool::acquire() {
  if (InPlaceBudget* budget = InPlaceBudget::current()) {
    if (auto ready = try_acquire_idle()) return std::move(*ready);
    budget->give_up();
    return Err::database(kWouldWaitText);
  }
  State& s = *state_;
  auto deadline = Clock::now() + s.options.acquire_timeout;

  std::unique_lock lock(s.mu);
  {
    auto now = lend_at_once(lock, Taking::any);
    if (!now) return now.err();
    if (*now) return std::move(**now);
  }
  Waiter me;
  s.waiters.push_back(&me);
  while (!me.handed && !me.may_open) {
    if (me.cv.wait_until(lock, deadline) == std::cv_status::timeout && !me.handed && !me.may_open) {
      std::erase(s.waiters, &me);
      return Err::database(kAcquireTimeoutText);
    }
  }
  lock.unlock();
  if (me.handed) return lend(std::move(*me.handed));
  auto slot = s.open_slot();
  if (!slot) return slot.err();
  return lend(std::move(slot.value()));
}

Status Pool::write_together(const GroupedWrite& write) { return state_->commits.run(*this, write); }

PoolStats Pool::stats() const {
  std::lock_guard lock(state_->mu);
  return {state_->open, state_->idle.size(), state_->waiters.size()};
}

int64_t Pool::checkpoints() const { return state_->checkpointer->checkpoints(); }

Status Pool::fold_log(std::chrono::milliseconds wait) { return fold_wal(state_->path, wait); }

const std::string& Pool::path() const { return state_->path; }

}  // namespace sokara::db

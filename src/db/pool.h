// The pool of connections to one database file, shared by every command and background task.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/commit_group.h"
#include "db/sqlite.h"

namespace sokara::db {

// Limits of a pool; the defaults are those of the application database.
struct PoolOptions {
  size_t max_connections = 5;
  std::chrono::milliseconds busy_timeout{std::chrono::seconds(5)};
  std::chrono::milliseconds acquire_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds idle_timeout{std::chrono::minutes(10)};
  std::chrono::milliseconds max_lifetime{std::chrono::minutes(30)};
  // How often idle connections are looked at for closing.
  std::chrono::milliseconds reap_interval{std::chrono::minutes(1)};
  // The write-ahead log is copied back into the database by a thread of the pool once a commit leaves it this many
  // pages long (64 MB): each copy ends with flushes to disk, which a download committing page after page would
  // otherwise wait for (db/wal_checkpointer.h).
  int checkpoint_frames = 16384;
  // Whenever the log starts over (once a copy has taken all of it and no reader still uses it), its file is cut
  // back to this many bytes: a log a long reader made grow does not keep its size for ever after.
  int64_t journal_size_limit = int64_t{64} << 20;
  // Once no commit has come for this long, the log is copied into the database whole and emptied, so that the
  // database file alone holds every commit (a user who copies only it copies the books); a reader or a writer then
  // at work puts it off by as long again. Zero: never.
  std::chrono::milliseconds fold_after_idle{std::chrono::seconds(5)};
  // synchronous=FULL instead of NORMAL: each commit is on disk when it returns, at the price of one flush of the
  // write-ahead log per commit, instead of when the log is next copied back into the database.
  bool sync_every_commit = false;
  // Connections that only read (PRAGMA query_only=ON last): a statement that would write fails with SQLite's
  // "attempt to write a readonly database" instead of writing.
  bool read_only = false;
};

// The failure text of an acquire that waited its whole time-out.
inline constexpr const char* kAcquireTimeoutText = "Hết thời gian chờ kết nối cơ sở dữ liệu";

// How many connections a pool holds right now.
struct PoolStats {
  size_t open = 0;     // lent, idle or being opened
  size_t idle = 0;     // ready for the next caller
  size_t waiting = 0;  // callers queued for a connection
};

class Pool;

// A connection lent by the pool; it goes back (or is closed, when past its age) when this object is destroyed.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&&) noexcept;
  PooledConnection& operator=(PooledConnection&&) = delete;
  ~PooledConnection();

  Connection& operator*() { return *conn_; }
  Connection* operator->() { return conn_; }

 private:
  friend class Pool;
  struct Lease;
  explicit PooledConnection(std::unique_ptr<Lease> lease);
  std::unique_ptr<Lease> lease_;
  Connection* conn_ = nullptr;
};

// At most `max_connections` connections to one file. Every new connection gets the busy timeout, then the pragmas
// journal_mode=WAL, foreign_keys=ON, synchronous=NORMAL (FULL with `sync_every_commit`) and journal_size_limit, in
// that order, and query_only=ON for a pool of readers. The connections of a pool that writes share one write turn
// (Connection::share_write_turn): its writers take SQLite's one write lock in the order they came, not by whoever
// retries first. Waiting callers are served in the order in which they asked; an idle connection is tested before it
// is lent again; idle and old connections are closed. Under an in-place budget (core/in_place_budget.h) the pool never
// waits: acquire() lends an idle connection ready now, without a busy time-out, or gives the budget up and fails;
// try_acquire() lends none.
class Pool {
 public:
  // Opens the pool and its first connection at once, so a file that cannot be opened or created, or that is not a
  // database, fails here with SQLite's message. The file is created when missing.
  static Result<std::shared_ptr<Pool>> open(const std::string& path, const PoolOptions& options = {});

  // Closes the idle connections; connections still lent close when they come back.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Lends a connection: an idle one, a new one while fewer than the maximum are open, or the next one given back.
  // Fails with kAcquireTimeoutText after the acquire time-out, or with SQLite's message when opening fails.
  Result<PooledConnection> acquire();
  // Lends a connection now or not at all: an idle one or a new one while fewer than the maximum are open, never
  // ahead of callers already waiting; none when it would have to wait. For a read that can use a second connection
  // beside its own (and does its work on its own when none is had), so it never waits holding one.
  Result<std::optional<PooledConnection>> try_acquire();
  // Lends an idle connection that is ready now, for a thread that must never wait (a front door's own): none while
  // callers are queued (they come first), while no connection is idle (a new one is never opened here), when the
  // idle one is past its age (left to acquire(), which closes it), or when the pool is closed.
  std::optional<PooledConnection> try_acquire_idle();

  // Runs `write` inside a transaction shared with the other writes that come meanwhile, committed once for all of
  // them (db/commit_group.h), and returns once that commit is done: for writes that many callers make at once.
  Status write_together(const GroupedWrite& write);

  PoolStats stats() const;
  // How many times the pool's thread has copied the write-ahead log back into the database.
  int64_t checkpoints() const;
  // Copies the whole write-ahead log into the database and empties it, waiting at most `wait` for readers and
  // writers to let it: for a clean stop, after which the database file alone holds every commit. The error is
  // SQLite's text (the log is then left as it was, still whole).
  Status fold_log(std::chrono::milliseconds wait);
  const std::string& path() const;

  struct State;

 private:
  explicit Pool(std::shared_ptr<State> state);
  template <class S>
  PooledConnection lend(S slot);
  // Whether lending now may open a new connection and close idle ones past their age, or only take one ready now.
  enum class Taking { any, ready_idle };
  Result<std::optional<PooledConnection>> lend_at_once(std::unique_lock<std::mutex>& lock, Taking taking);
  std::shared_ptr<State> state_;
};

}  // namespace sokara::db

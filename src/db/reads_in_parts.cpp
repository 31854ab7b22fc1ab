/*
 * Spreads a read over threads and pooled connections, and keeps each part's outcome in a slot of
 * its own, so the threads need no lock between them. Parts that get no connection or thread are
 * queued for the calling thread. A second function brackets such a read with two looks at the
 * connection's data version and repeats it inside a transaction when the two differ.
 */
#include "db/reads_in_parts.h"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/thread.h"

namespace sokara::db {

namespace {

// The connection's count of commits made by other connections, as SQLite keeps it.
Result<int64_t> data_version(Connection& conn) {
  auto stmt = conn.prepare_cached("PRAGMA data_version");
  if (!stmt) return stmt.err();
  auto row = (*stmt)->step();
  const int64_t version = row && *row ? (*stmt)->column_int64(0) : 0;
  (*stmt)->reset();
  // The reset comes before this check so that a failed step, too, leaves the cached statement
  // ready for its next use.
  if (!row) return row.err();
  return version;
}

}  // namespace

Status read_in_parts(Pool& pool, Connection& own, std::size_t parts,
                     const std::function<Status(Connection&, std::size_t part)>& read, Parts how) {
  std::vector<Status> ended(parts);
  std::vector<std::exception_ptr> thrown(parts);
  // Sized once and never grown, because running threads hold references into these vectors.
  std::vector<std::optional<PooledConnection>> lent(parts);
  std::vector<std::thread> threads;
  std::vector<std::size_t> here;  // parts read through `own`, in order
  const auto run = [&](Connection& conn, std::size_t part) {
    try {
      ended[part] = read(conn, part);
    } catch (...) {
      thrown[part] = std::current_exception();
    }
  };
  for (std::size_t part = 1; part < parts; ++part) {
    if (how == Parts::in_turn) {
      here.push_back(part);
      continue;
    }
    auto conn = pool.try_acquire();
    if (!conn || !*conn) {
      here.push_back(part);
      continue;
    }
    lent[part].emplace(std::move(**conn));
    try {
      threads.push_back(start_thread("sokara-read", [&run, &lent, part] { run(**lent[part], part); }));
    } catch (const std::system_error&) {
      // Hands the unused connection back at once, as this part will now run through `own`.
      lent[part].reset();
      here.push_back(part);
    }
  }
  if (parts > 0) run(own, 0);
  for (const std::size_t part : here) run(own, part);
  for (std::thread& t : threads) t.join();
  // Connections go back only after the joins, when no thread can still be using them.
  lent.clear();
  for (std::size_t part = 0; part < parts; ++part) {
    if (thrown[part]) std::rethrow_exception(thrown[part]);
    if (!ended[part]) return ended[part];
  }
  return {};
}

Status read_one_state(Connection& own, const std::function<Status(Parts how)>& read) {
  auto before = data_version(own);
  if (!before) return before.err();
  if (auto st = read(Parts::side_by_side); !st) return st;
  auto after = data_version(own);
  if (!after) return after.err();
  // SQLite moves this number only for commits of other connections, so writes made through `own`
  // do not cause a second run.
  if (*after == *before) return {};
  auto transaction = Transaction::begin(own);
  if (!transaction) return transaction.err();
  if (auto st = read(Parts::in_turn); !st) return st;
  return transaction->commit();
}

}  // namespace sokara::db

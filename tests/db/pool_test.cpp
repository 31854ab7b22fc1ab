#include "db/pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "db/sqlite.h"
#include "db_test_support.h"
#include "support/result_assert.h"

namespace sokara::db {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class PoolTest : public ::testing::Test {
 protected:
  std::string path() const { return (tmp.path() / "pool.db").string(); }

  std::shared_ptr<Pool> open(PoolOptions options = {}) {
    auto pool = Pool::open(path(), options);
    EXPECT_OK(pool);
    return pool ? pool.value() : nullptr;
  }

  // Waits until `done` holds, at most two seconds.
  template <class Pred>
  static bool eventually(Pred done) {
    for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }

  static std::string pragma(Connection& conn, const char* name) {
    auto stmt = conn.prepare(std::string("PRAGMA ") + name);
    EXPECT_TRUE(stmt.ok() && stmt->step().value());
    return stmt->column_text(0);
  }

  testing::TempDir tmp;
};

TEST_F(PoolTest, EveryConnectionGetsTheSettings) {
  auto pool = open();
  ASSERT_TRUE(std::filesystem::exists(path())) << "the file is created at once";
  EXPECT_EQ(pool->stats().open, 1u);
  auto first = pool->acquire();
  auto second = pool->acquire();  // a new connection, opened while the first is lent
  ASSERT_TRUE(first.ok() && second.ok());
  for (Connection* conn : {&**first, &**second}) {
    EXPECT_EQ(pragma(*conn, "journal_mode"), "wal");
    EXPECT_EQ(pragma(*conn, "foreign_keys"), "1");
    EXPECT_EQ(pragma(*conn, "synchronous"), "1");
    EXPECT_EQ(pragma(*conn, "busy_timeout"), "5000");
    EXPECT_EQ(pragma(*conn, "journal_size_limit"), std::to_string(64 << 20));
  }
}

TEST_F(PoolTest, OpeningAFileThatIsNotADatabaseFails) {
  testing::put(path(), std::string(1024, 'x'));
  auto pool = Pool::open(path());
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error(), "Tệp cơ sở dữ liệu bị hỏng; hãy khôi phục từ một bản sao lưu (file is not a database)");
}

TEST_F(PoolTest, TheSixthCallerWaitsAndWaitersAreServedInTheOrderTheyAsked) {
  auto pool = open();
  std::vector<PooledConnection> held;
  for (int i = 0; i < 5; ++i) held.push_back(std::move(pool->acquire().value()));
  EXPECT_EQ(pool->stats().open, 5u);

  std::mutex mu;
  std::vector<int> served;
  std::vector<PooledConnection> kept;  // each caller keeps its connection, so one release serves exactly one caller
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] {
      auto conn = pool->acquire();
      ASSERT_OK(conn);
      std::lock_guard lock(mu);
      served.push_back(i);
      kept.push_back(std::move(conn.value()));
    });
    ASSERT_TRUE(eventually([&] { return pool->stats().waiting == static_cast<size_t>(i + 1); }));
  }
  EXPECT_TRUE(served.empty());
  EXPECT_EQ(pool->stats().open, 5u);

  for (int i = 0; i < 3; ++i) {
    held.pop_back();
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(mu);
      return served.size() == static_cast<size_t>(i + 1);
    }));
  }
  for (auto& t : callers) t.join();
  EXPECT_THAT(served, ElementsAre(0, 1, 2));
  EXPECT_EQ(pool->stats().open, 5u);
}

// Writers of one pool take the write lock in turn: one that writes again the moment it has committed never keeps out
// a writer that waits between its commits (SQLite alone gives the lock to whoever retries first).
TEST_F(PoolTest, AWriterThatCommitsAgainAndAgainNeverKeepsOutOneThatWaits) {
  auto pool = open();
  {
    auto conn = pool->acquire();
    ASSERT_OK(conn);
    ASSERT_OK((*conn)->exec_script("CREATE TABLE t(x INTEGER)"));
  }
  std::atomic<bool> done{false};
  std::atomic<int> busy_commits{0};
  std::thread busy([&] {
    auto conn = pool->acquire();
    ASSERT_OK(conn);
    while (!done) {
      auto tx = Transaction::begin(**conn, Transaction::Mode::immediate);
      ASSERT_OK(tx);
      ASSERT_OK((*conn)->execute("INSERT INTO t VALUES (1)"));
      std::this_thread::sleep_for(1ms);
      ASSERT_OK(tx->commit());
      ++busy_commits;
    }
  });
  while (busy_commits < 3) std::this_thread::yield();
  auto conn = pool->acquire();
  ASSERT_OK(conn);
  for (int i = 0; i < 20; ++i) {
    const int before = busy_commits;
    auto tx = Transaction::begin(**conn, Transaction::Mode::immediate);
    ASSERT_OK(tx);
    // Only the transaction under way when this writer came (and, on a loaded machine, one or two begun before it took
    // its place) went first: never a run of the busy writer's.
    EXPECT_LE(busy_commits - before, 3);
    ASSERT_OK((*conn)->execute("INSERT INTO t VALUES (2)"));
    ASSERT_OK(tx->commit());
  }
  done = true;
  busy.join();
}

TEST_F(PoolTest, TryAcquireLendsAtOnceOrNotAtAllAndNeverAheadOfAWaiter) {
  auto pool = open();
  std::vector<PooledConnection> held;
  for (int i = 0; i < 5; ++i) {
    auto conn = pool->try_acquire();  // the idle first one, then new ones up to the maximum
    ASSERT_TRUE(conn.ok() && conn->has_value());
    held.push_back(std::move(**conn));
  }
  const auto started = std::chrono::steady_clock::now();
  auto none = pool->try_acquire();
  ASSERT_OK(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "it never waits";

  std::optional<PooledConnection> waiter_got;
  std::thread waiter([&] {
    auto conn = pool->acquire();
    ASSERT_OK(conn);
    waiter_got.emplace(std::move(*conn));
  });
  ASSERT_TRUE(eventually([&] { return pool->stats().waiting == 1u; }));
  auto behind = pool->try_acquire();
  ASSERT_OK(behind);
  EXPECT_FALSE(behind->has_value()) << "a caller already waiting comes first";
  held.pop_back();
  waiter.join();
  EXPECT_TRUE(waiter_got.has_value());
  held.pop_back();
  auto idle = pool->try_acquire();
  ASSERT_TRUE(idle.ok() && idle->has_value());
  EXPECT_EQ(pool->stats().open, 5u);
}

TEST_F(PoolTest, ACallerGivesUpAfterTheAcquireTimeout) {
  PoolOptions options;
  options.max_connections = 1;
  options.acquire_timeout = 50ms;
  auto pool = open(options);
  auto held = pool->acquire();
  auto started = std::chrono::steady_clock::now();
  auto conn = pool->acquire();
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error(), kAcquireTimeoutText);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
  EXPECT_EQ(pool->stats().waiting, 0u);
}

// What may be taken without waiting: only an idle connection ready now; never a new one, never one a queued caller
// is owed, never one past its age (acquire() closes that one).
TEST_F(PoolTest, TakingAnIdleConnectionNeverWaitsNorOpensNorJumpsTheQueue) {
  PoolOptions options;
  options.max_connections = 2;
  auto pool = open(options);
  {
    auto idle = pool->try_acquire_idle();
    ASSERT_TRUE(idle.has_value()) << "the connection opened with the pool is idle";
    EXPECT_EQ(pool->stats().open, 1u);
    EXPECT_FALSE(pool->try_acquire_idle().has_value()) << "room for a second connection, but none is opened";
    EXPECT_EQ(pool->stats().open, 1u);
  }
  EXPECT_EQ(pool->stats().idle, 1u) << "given back like any lent connection";

  options.max_connections = 1;
  auto full = open(options);
  std::optional<PooledConnection> held(std::move(full->acquire().value()));
  std::optional<Result<PooledConnection>> queued;
  std::thread caller([&] { queued.emplace(full->acquire()); });
  ASSERT_TRUE(eventually([&] { return full->stats().waiting == 1; }));
  EXPECT_FALSE(full->try_acquire_idle().has_value());
  held.reset();
  caller.join();
  ASSERT_TRUE(queued && queued->ok()) << "the queued caller got the connection given back";
  EXPECT_FALSE(full->try_acquire_idle().has_value());
  queued.reset();

  options = {};
  options.max_lifetime = 20ms;
  auto old_pool = open(options);
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(old_pool->try_acquire_idle().has_value());
  EXPECT_EQ(old_pool->stats().idle, 1u) << "an old idle connection is left for acquire() to close";
}

TEST_F(PoolTest, IdleAndOldConnectionsAreClosed) {
  PoolOptions options;
  options.idle_timeout = 30ms;
  options.reap_interval = 5ms;
  auto idle_pool = open(options);
  EXPECT_TRUE(eventually([&] { return idle_pool->stats().open == 0; }));
  EXPECT_OK(idle_pool->acquire()) << "a closed pool slot is opened again on demand";

  options = {};
  options.max_lifetime = 20ms;
  auto old_pool = open(options);
  {
    auto conn = old_pool->acquire();
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_EQ(old_pool->stats().open, 0u) << "a connection past its age is closed when it comes back";
}

TEST_F(PoolTest, AConnectionLeftInATransactionIsNotLentAgain) {
  auto pool = open();
  {
    auto conn = pool->acquire();
    ASSERT_TRUE((*conn)->exec_script("CREATE TABLE t(a); BEGIN; INSERT INTO t VALUES (1);"));
  }
  EXPECT_EQ(pool->stats().open, 0u);
  auto conn = pool->acquire();
  ASSERT_OK(conn);
  EXPECT_TRUE((*conn)->autocommit());
  auto stmt = (*conn)->prepare("SELECT COUNT(*) FROM t");
  ASSERT_TRUE(stmt.ok() && stmt->step().value());
  EXPECT_EQ(stmt->column_int64(0), 0);
}

TEST_F(PoolTest, TheWriteAheadLogIsCopiedBackByThePoolsThreadAndByCommitsOnceThePoolIsClosed) {
  PoolOptions options;
  options.checkpoint_frames = 32;
  auto pool = open(options);
  auto conn = pool->acquire();
  ASSERT_OK(conn);
  ASSERT_TRUE((*conn)->exec_script("CREATE TABLE t(b BLOB)"));
  // Each commit adds a few pages to the log; only a copy back makes the database file itself grow.
  auto write = [&](int commits) {
    for (int i = 0; i < commits; ++i) ASSERT_TRUE((*conn)->exec_script("INSERT INTO t VALUES (randomblob(8000))"));
  };
  const auto file_size = [&] { return std::filesystem::file_size(path()); };
  const auto before = file_size();
  write(40);
  for (auto until = std::chrono::steady_clock::now() + 10s;
       pool->checkpoints() == 0 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GE(pool->checkpoints(), 1);
  EXPECT_GT(file_size(), before) << "the pool's thread copied the log into the database";

  pool.reset();  // the lent connection outlives its pool: its commits copy the log back themselves
  const auto closed = file_size();
  write(80);
  EXPECT_GT(file_size(), closed + 40 * 8000) << "a commit copied the log back";
  auto stmt = (*conn)->prepare("SELECT COUNT(*) FROM t");
  ASSERT_TRUE(stmt.ok() && stmt->step().value());
  EXPECT_EQ(stmt->column_int64(0), 120);
}

// The write-ahead log beside the database, and what the database file holds by itself: a copy of it alone, opened
// as a user's backup of "the database file" would be.
class WriteAheadLog : public PoolTest {
 protected:
  std::uintmax_t log_size() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path() + "-wal", ec);
    return ec ? 0 : size;
  }
  int64_t rows_in_the_file_alone() {
    const std::filesystem::path copy = tmp.path() / "copy" / "alone.db";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(path(), copy, std::filesystem::copy_options::overwrite_existing);
    auto conn = Connection::open(copy.string());
    auto stmt = conn ? conn->prepare("SELECT COUNT(*) FROM t") : Result<Statement>(Err::failed("không mở được"));
    if (!stmt) return -1;
    auto row = stmt->step();
    if (!row || !*row) return -1;
    return stmt->column_int64(0);
  }
  static void save(Connection& conn, int times = 1) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(conn.exec_script("INSERT INTO t VALUES (randomblob(8000))"));
  }
};

TEST_F(WriteAheadLog, ALogALongReaderMadeGrowIsCutBackWithinAFewSavesOnceTheReaderEnds) {
  PoolOptions options;
  options.checkpoint_frames = 32;
  options.journal_size_limit = 256 << 10;
  options.fold_after_idle = 0ms;  // the limit alone
  auto pool = open(options);
  auto writer = pool->acquire();
  ASSERT_OK(writer);
  ASSERT_TRUE((*writer)->exec_script("CREATE TABLE t(b BLOB)"));
  // A reader holds its snapshot while the saves go on: no copy can take the log's frames past it.
  auto reader = Connection::open(path());
  ASSERT_OK(reader);
  ASSERT_TRUE(reader->exec_script("BEGIN; SELECT COUNT(*) FROM t;"));
  save(**writer, 300);
  ASSERT_GT(log_size(), std::uintmax_t{8} * options.journal_size_limit) << "the reader made the log grow";
  ASSERT_TRUE(reader->exec_script("COMMIT"));

  int saves = 0;
  while (saves < 10 && log_size() > std::uintmax_t(options.journal_size_limit)) {
    save(**writer);
    ++saves;
  }
  EXPECT_LE(saves, 3) << "the log is back under its limit within a few saves";
  EXPECT_LE(log_size(), std::uintmax_t(options.journal_size_limit));
  auto count = (*writer)->prepare("SELECT COUNT(*) FROM t");
  ASSERT_OK(count);
  auto row = count->step();
  ASSERT_TRUE(row.ok() && *row);
  EXPECT_EQ(count->column_int64(0), 300 + saves) << "no save was lost on the way";
}

TEST_F(WriteAheadLog, WhenSavesStopTheDatabaseFileAloneHoldsThemAndAReaderPutsThatOff) {
  PoolOptions options;
  options.fold_after_idle = 50ms;
  auto pool = open(options);
  auto writer = pool->acquire();
  ASSERT_OK(writer);
  ASSERT_TRUE((*writer)->exec_script("CREATE TABLE t(b BLOB)"));
  save(**writer, 5);
  ASSERT_TRUE(eventually([&] { return log_size() == 0; })) << "folded once the saves stopped";
  EXPECT_EQ(rows_in_the_file_alone(), 5);

  // A reader in the middle of its work is never waited for: the fold comes once it is done.
  auto reader = Connection::open(path());
  ASSERT_OK(reader);
  ASSERT_TRUE(reader->exec_script("BEGIN; SELECT COUNT(*) FROM t;"));
  save(**writer, 3);
  std::this_thread::sleep_for(200ms);
  EXPECT_GT(log_size(), 0u) << "the reader still uses the log";
  ASSERT_TRUE(reader->exec_script("COMMIT"));
  ASSERT_TRUE(eventually([&] { return log_size() == 0; }));
  EXPECT_EQ(rows_in_the_file_alone(), 8);
}

// A transaction that fails midway (a full disk) has written part of itself into the log past its last commit: that
// part goes back at once, even while a reader holds a snapshot (which no cut ever touches), with no commit to come
// after it; the frames committed before it stay, and the whole log is folded once the reader is done.
TEST_F(WriteAheadLog, ARolledBackTransactionGivesBackWhatItWroteIntoTheLog) {
  PoolOptions options;
  options.fold_after_idle = 100ms;
  auto pool = open(options);
  auto writer = pool->acquire();
  ASSERT_OK(writer);
  ASSERT_TRUE((*writer)->exec_script("CREATE TABLE t(b BLOB); PRAGMA cache_size = 16;"));
  save(**writer, 5);
  ASSERT_TRUE(eventually([&] { return log_size() == 0; }));
  auto reader = Connection::open(path());
  ASSERT_OK(reader);
  ASSERT_TRUE(reader->exec_script("BEGIN; SELECT COUNT(*) FROM t;"));
  // A small page cache makes the open transaction spill its pages into the log before it ends.
  const auto fail_a_large_write = [&] {
    ASSERT_TRUE(
        (*writer)->exec_script("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                               " INSERT INTO t SELECT randomblob(8000) FROM n;"));
    ASSERT_GT(log_size(), std::uintmax_t{2} << 20) << "the open transaction spilled into the log";
    ASSERT_TRUE((*writer)->exec_script("ROLLBACK"));
  };

  // Nothing committed since the last fold: only the rollback itself can give the disk back.
  fail_a_large_write();
  EXPECT_TRUE(eventually([&] { return log_size() == 0; })) << "given back while the reader reads: " << log_size();

  // Committed frames before the failed write are kept, to the byte.
  save(**writer, 3);
  const auto committed = log_size();
  fail_a_large_write();
  EXPECT_TRUE(eventually([&] { return log_size() == committed; })) << log_size() << " != " << committed;

  auto seen = reader->prepare("SELECT COUNT(*) FROM t");
  ASSERT_OK(seen);
  ASSERT_TRUE(seen->step().value());
  EXPECT_EQ(seen->column_int64(0), 5) << "the reader's snapshot is whole";
  seen = Result<Statement>(Err::failed("done"));
  ASSERT_TRUE(reader->exec_script("COMMIT"));
  EXPECT_TRUE(eventually([&] { return log_size() == 0; })) << "folded once the reader is done";
  EXPECT_EQ(rows_in_the_file_alone(), 8);
  auto check = (*writer)->prepare("PRAGMA integrity_check");
  ASSERT_OK(check);
  ASSERT_TRUE(check->step().value());
  EXPECT_EQ(check->column_text(0), "ok");
}

TEST_F(WriteAheadLog, AStopFoldsTheLogAfterTheWorkStillRunning) {
  PoolOptions options;
  options.fold_after_idle = 0ms;
  auto pool = open(options);
  auto writer = pool->acquire();
  ASSERT_OK(writer);
  ASSERT_TRUE((*writer)->exec_script("CREATE TABLE t(b BLOB)"));
  save(**writer, 7);
  ASSERT_GT(log_size(), 0u);
  EXPECT_EQ(rows_in_the_file_alone(), -1) << "before the fold the file alone has not even the table";
  // A write still open when the stop comes is waited for, then folded with the rest.
  ASSERT_TRUE((*writer)->exec_script("BEGIN IMMEDIATE; INSERT INTO t VALUES (randomblob(8000));"));
  std::thread finishing([&] {
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE((*writer)->exec_script("COMMIT"));
  });
  ASSERT_OK(pool->fold_log(5s));
  finishing.join();
  EXPECT_EQ(log_size(), 0u);
  EXPECT_EQ(rows_in_the_file_alone(), 8);
}

}  // namespace
}  // namespace sokara::db

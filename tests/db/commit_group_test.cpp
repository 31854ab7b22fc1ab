// Writes committed in groups: whatever group a write falls into, it gets its own outcome, it is in the store when its
// caller returns, and a failing or throwing neighbour changes nothing of it.
#include "db/commit_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/pool.h"
#include "db/sqlite.h"
#include "db_test_support.h"
#include "support/result_assert.h"

namespace sokara::db {
namespace {

using namespace std::chrono_literals;

class CommitGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PoolOptions options;
    options.sync_every_commit = true;
    options.busy_timeout = 200ms;  // only a write that waits for its own caller meets a busy store
    auto opened = Pool::open(path(), options);
    ASSERT_OK(opened);
    pool = *opened;
    auto conn = pool->acquire();
    ASSERT_OK(conn);
    ASSERT_OK((*conn)->exec_script("CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
  }
  std::string path() const { return (tmp.path() / "group.db").string(); }

  testing::TempDir tmp;
  std::shared_ptr<Pool> pool;
};

Status insert(Connection& conn, int key) { return conn.execute("INSERT INTO t(k, v) VALUES (?, 'x')", key); }

// Many writers at once, some of whose writes fail in their own way; the first write holds its group open until every
// writer has come, so the others queue behind it (the outcomes asked for hold whatever the grouping).
TEST_F(CommitGroupTest, EachWriteOfAGroupHasItsOwnOutcomeAndIsStoredWhenItReturns) {
  struct Case {
    const char* name;
    std::function<Status(Connection&, int key)> write;
    bool stored;
    bool fails;
    bool throws;
  };
  const std::vector<Case> cases = {
      {"Writes", [](Connection& c, int k) { return insert(c, k); }, true, false, false},
      {"WritesThenFails",
       [](Connection& c, int k) -> Status {
         if (auto st = insert(c, k); !st) return st;
         return Err::invalid_input("từ chối");
       },
       false, true, false},
      {"BreaksAConstraint",
       [](Connection& c, int k) -> Status {
         if (auto st = insert(c, k); !st) return st;
         return c.execute("INSERT INTO t(k, v) VALUES (?, NULL)", k + 100000);
       },
       false, true, false},
      {"Throws",
       [](Connection& c, int k) -> Status {
         (void)insert(c, k);
         throw std::runtime_error("hỏng");
       },
       false, true, true},
      {"EndsTheTransaction",
       [](Connection& c, int k) -> Status {
         if (auto st = insert(c, k); !st) return st;
         return c.exec_script("ROLLBACK");  // as SQLite does itself after some failures
       },
       false, true, false},
  };
  constexpr int kWriters = 40;
  std::atomic<int> started{0};
  std::vector<Status> outcomes(kWriters);
  std::vector<int> threw(kWriters, 0);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      const Case& c = cases[static_cast<size_t>(i) % cases.size()];
      ++started;
      try {
        outcomes[i] = pool->write_together([&](Connection& conn) {
          if (i == 0) {
            for (auto until = std::chrono::steady_clock::now() + 2s;
                 started < kWriters && std::chrono::steady_clock::now() < until;) {
              std::this_thread::sleep_for(1ms);
            }
          }
          return c.write(conn, i);
        });
      } catch (const std::runtime_error&) {
        threw[i] = 1;
      }
      // Stored by the time its caller has the outcome.
      const std::string there = testing::value(path(), "SELECT count(*) FROM t WHERE k = " + std::to_string(i));
      EXPECT_EQ(there, c.stored ? "1" : "0") << c.name << " " << i;
    });
  }
  for (auto& w : writers) w.join();
  for (int i = 0; i < kWriters; ++i) {
    const Case& c = cases[static_cast<size_t>(i) % cases.size()];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(threw[i] == 1, c.throws) << i;
    if (!c.throws) {
      EXPECT_EQ(!outcomes[i].ok(), c.fails) << i << ": " << (outcomes[i] ? "" : outcomes[i].error());
    }
  }
  EXPECT_EQ(testing::value(path(), "SELECT count(*) FROM t"), std::to_string(kWriters / cases.size()));
}

// A write that writes through the same pool's group again, from inside its own write, does not wait for itself.
TEST_F(CommitGroupTest, AWriteThatWritesAgainFromInsideItsWriteDoesNotWaitForItself) {
  Status inner;
  Status outer = pool->write_together([&](Connection& conn) -> Status {
    inner = pool->write_together([](Connection& c) { return insert(c, 2); });
    return insert(conn, 1);
  });
  EXPECT_OK(outer);
  // The inner write needs the write lock that its own caller holds: it fails, after the busy time-out, as a second
  // writer would; it never hangs.
  EXPECT_FALSE(inner.ok());
  EXPECT_EQ(testing::value(path(), "SELECT group_concat(k) FROM t"), "1");
}

}  // namespace
}  // namespace sokara::db

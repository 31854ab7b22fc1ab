/*
 * Exercises read_in_parts, which spreads numbered callbacks over the caller's connection and ones
 * lent by the pool, and read_one_state, which repeats a read when another connection commits
 * during it. The fixture opens a pool on a new file and keeps one connection in `own` as the
 * caller's. Callbacks record the connection, thread and part they ran with, under a mutex where
 * parts may overlap in time.
 */
#include "db/reads_in_parts.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "db_test_support.h"
#include "support/result_assert.h"

namespace sokara::db {
namespace {

class ReadsInParts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Pool::open((tmp.path() / "parts.db").string());
    ASSERT_OK(opened);
    pool = *opened;
    auto conn = pool->acquire();
    ASSERT_OK(conn);
    own.emplace(std::move(*conn));
  }

  testing::TempDir tmp;
  std::shared_ptr<Pool> pool;
  std::optional<PooledConnection> own;
};

TEST_F(ReadsInParts, EachPartHasAConnectionOfItsOwnWhileThePoolHasThem) {
  std::mutex mu;
  std::set<Connection*> connections;
  std::set<std::thread::id> threads;
  std::vector<int> ran(4, 0);
  ASSERT_OK(read_in_parts(*pool, **own, 4, [&](Connection& conn, size_t part) -> Status {
    std::lock_guard lock(mu);
    connections.insert(&conn);
    threads.insert(std::this_thread::get_id());
    ++ran[part];
    return {};
  }));
  EXPECT_EQ(ran, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(connections.size(), 4u);
  EXPECT_EQ(threads.size(), 4u);
  EXPECT_EQ(pool->stats().idle, 3u) << "the lent connections went back";
}

TEST_F(ReadsInParts, WithoutASpareConnectionEveryPartRunsHereInOrder) {
  std::vector<PooledConnection> held;
  // With `own` this makes five connections out at once, and `held` keeps them out during the read.
  // The three parts are then expected on `own`, one after another, which is why `order` has no
  // lock.
  for (int i = 0; i < 4; ++i) held.push_back(std::move(pool->acquire().value()));
  std::vector<size_t> order;
  ASSERT_OK(read_in_parts(*pool, **own, 3, [&](Connection& conn, size_t part) -> Status {
    EXPECT_EQ(&conn, &**own);
    order.push_back(part);
    return {};
  }));
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2}));
}

TEST_F(ReadsInParts, TheFirstFailureInPartOrderAndAnExceptionAfterEveryPartEnded) {
  auto failed = read_in_parts(*pool, **own, 3, [](Connection&, size_t part) -> Status {
    if (part == 0) return {};
    return Err::database(part == 1 ? "phần 1 lỗi" : "phần 2 lỗi");
  });
  ASSERT_FALSE(failed.ok());
  // Parts 1 and 2 both fail, possibly at the same time; the lower part number decides which error
  // is returned, not which finished first.
  EXPECT_EQ(failed.error(), "phần 1 lỗi");

  std::mutex mu;
  int ended = 0;
  EXPECT_THROW((void)read_in_parts(*pool, **own, 3,
                                   [&](Connection&, size_t part) -> Status {
                                     if (part == 2) throw std::runtime_error("boom");
                                     std::lock_guard lock(mu);
                                     ++ended;
                                     return {};
                                   }),
               std::runtime_error);
  // Reading `ended` without the lock relies on parts 0 and 1 having finished before the exception
  // reaches the caller.
  EXPECT_EQ(ended, 2);
}

TEST_F(ReadsInParts, AReadThatSawACommitOfAnotherConnectionRunsAgainInTurnInOneTransaction) {
  ASSERT_OK((**own).exec_script("CREATE TABLE t (x INTEGER)"));
  std::vector<std::pair<Parts, bool>> runs;  // how each run went, and whether `own` was inside a transaction
  ASSERT_OK(read_one_state(**own, [&](Parts how) -> Status {
    runs.emplace_back(how, !(**own).autocommit());
    return {};
  }));
  EXPECT_EQ(runs, (std::vector<std::pair<Parts, bool>>{{Parts::side_by_side, false}}));

  runs.clear();
  ASSERT_OK(read_one_state(**own, [&](Parts how) -> Status {
    runs.emplace_back(how, !(**own).autocommit());
    // The first run alone commits a row from another connection while the read is under way, so
    // its result may mix two states. The second run is inside a transaction, where later commits
    // stay out of view.
    if (runs.size() == 1) {
      auto other = pool->acquire();
      EXPECT_OK((**other).exec_script("INSERT INTO t VALUES (1)"));
    }
    return {};
  }));
  EXPECT_EQ(runs, (std::vector<std::pair<Parts, bool>>{{Parts::side_by_side, false}, {Parts::in_turn, true}}));
  EXPECT_TRUE((**own).autocommit()) << "the transaction ended";
}

}  // namespace
}  // namespace sokara::db

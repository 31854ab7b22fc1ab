// The store under an in-place budget: whatever it is asked, it hands the thread back once the budget is spent or it
// would have to wait, and says so through the budget; without a budget the same work runs to its end.
#include "core/in_place_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "db/pool.h"
#include "db/sqlite.h"
#include "support/result_assert.h"
#include "support/stepping_clock.h"
#include "support/temp_dir.h"

namespace sokara::db {
namespace {

using namespace std::chrono_literals;

// Counts to `n` through a recursive query: seconds of the store's own work for a large `n`.
Result<int64_t> count_to(Connection& conn, int64_t n) {
  auto stmt = conn.prepare(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?) SELECT count(*) FROM c");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(n); !st) return st.err();
  auto row = stmt->step();
  if (!row) return row.err();
  return stmt->column_int64(0);
}

template <class T>
Status status_of(const Result<T>& r) {
  if (!r) return r.err();
  return {};
}

class InPlaceBudgetTest : public ::testing::Test {
 protected:
  std::shared_ptr<Pool> open(PoolOptions options) {
    auto pool = Pool::open((tmp.path() / "budget.db").string(), options);
    EXPECT_OK(pool);
    return pool ? *pool : nullptr;
  }
  testing::TempDir tmp;
};

TEST_F(InPlaceBudgetTest, TheStoreGivesTheThreadBackWhenTheBudgetIsSpentOrItWouldWait) {
  PoolOptions options;
  options.max_connections = 1;
  // Without the budget a busy database or a pool without a ready connection would keep the thread this long.
  options.busy_timeout = 60s;
  options.acquire_timeout = 60s;
  auto readers = open([&] {
    PoolOptions o = options;
    o.read_only = true;
    return o;
  }());
  auto writers = open(options);
  ASSERT_TRUE(readers && writers);

  struct Case {
    const char* name;
    std::function<Status()> work;  // run under a budget of 5 ms on the test's clock
    // How far the clock moves at each reading: it stands still for work that gives up only if it would wait, so that
    // nothing but the wait can make it give up; it runs for the work whose time is judged.
    std::chrono::nanoseconds step;
    bool gives_up;
  };
  std::optional<PooledConnection> held;  // the connection a case keeps lent until it has ended
  const Case cases[] = {
      Case{"AQuickStatementRuns",
           [&]() -> Status {
             auto conn = readers->acquire();
             if (!conn) return conn.err();
             auto n = count_to(**conn, 100);
             if (!n) return n.err();
             EXPECT_EQ(*n, 100);
             return {};
           },
           0ns, false},
      Case{"ALongStatementStops",
           [&]() -> Status {
             auto conn = readers->acquire();
             if (!conn) return conn.err();
             return status_of(count_to(**conn, 1'000'000'000));
           },
           1ms, true},
      Case{"NoConnectionIsReady",
           [&]() -> Status {
             auto first = readers->acquire();  // the idle one: lent at once
             if (!first) return first.err();
             held.emplace(std::move(*first));
             return status_of(readers->acquire());
           },
           0ns, true},
      Case{"TheDatabaseIsBusy",
           [&]() -> Status {
             auto other = Connection::open((tmp.path() / "budget.db").string());
             if (!other) return other.err();
             if (auto st = other->exec_script("BEGIN IMMEDIATE"); !st) return st;
             auto conn = writers->acquire();
             if (!conn) return conn.err();
             return (*conn)->exec_script("BEGIN IMMEDIATE");
           },
           0ns, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    Status outcome;
    bool gave_up = false;
    {
      testing::SteppingClock clock;
      clock.step_each_reading(c.step);
      InPlaceBudget budget(5ms, clock);
      outcome = c.work();
      gave_up = budget.given_up();
    }
    held.reset();
    EXPECT_EQ(gave_up, c.gives_up);
    EXPECT_EQ(outcome.ok(), !c.gives_up) << (outcome ? "" : outcome.error());
    // Not a timing goal: far below the minute the work would wait, or the minutes it would count, without the budget.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  }
  EXPECT_EQ(InPlaceBudget::current(), nullptr);
  EXPECT_EQ(readers->stats().waiting, 0u) << "a call under a budget never queues for a connection";

  // Without a budget the same work runs to its end, and after a stop the connection works on.
  auto conn = readers->acquire();
  ASSERT_OK(conn);
  auto n = count_to(**conn, 200'000);
  ASSERT_OK(n);
  EXPECT_EQ(*n, 200'000);
}

}  // namespace
}  // namespace sokara::db

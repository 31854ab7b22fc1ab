/*
 * Checks that the health_check command gives one fixed reply while the database can be reached and
 * written, and otherwise a reply that says what stops it. Tests that go through the command take
 * an AppState, from the start harness or built over a pool in a temporary folder, hand it to a
 * CommandRunner and compare the reply's text exactly. The pool's connections are the shared state:
 * lending out the only one makes the call wait or fail. The folder checks, data_folder_problem and
 * folder_space, are called directly, without a pool.
 */
#include "app_meta/health_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <optional>

#include "app_meta/commands.h"
#include "db/db_test_support.h"
#include "support/command_runner.h"
#include "support/disk_states.h"
#include "support/result_assert.h"

namespace sokara {
namespace {

using namespace std::chrono_literals;

// Compared as text, not as parsed JSON, so key order, spacing and the version number all count: a
// reply with another version fails here until this line follows.
constexpr const char* kHealthyReply =
    R"({"success":true,"data":{"db":"sqlite_connected","status":"ok","version":"0.1.16"},"error":null,)"
    R"("message":null})";

Reply call_health_check(const std::shared_ptr<AppState>& state) {
  testing::CommandRunner runner(app_meta::commands(), state);
  return runner.call("health_check");
}

// A call made as the front doors make it: its reply to come, and whether it had come when invoke returned.
struct Invoked {
  std::future<Reply> reply;
  bool answered_at_once = false;
};

Invoked invoke_health_check(testing::CommandRunner& runner) {
  // The callback may run after this function has returned, so it shares ownership of the promise;
  // a captured reference would dangle by then. A second answer to one call would make set_value
  // throw.
  auto done = std::make_shared<std::promise<Reply>>();
  Invoked invoked{done->get_future()};
  runner.dispatcher().invoke("health_check", CallPayload{.args = Json::object()},
                             [done](const Reply& r) { done->set_value(r); });
  // A zero wait polls without blocking: true means the callback had already run by this point.
  invoked.answered_at_once = invoked.reply.wait_for(0s) == std::future_status::ready;
  return invoked;
}

TEST(HealthCheck, AWorkingDatabaseAnswersTheFixedReplyInPlaceAndAsATask) {
  testing::StartHarness h;
  auto state = h.start();
  ASSERT_OK(state);
  Reply task = call_health_check(*state);
  EXPECT_TRUE(task.resolved);
  EXPECT_EQ(task.text, kHealthyReply);

  testing::CommandRunner runner(app_meta::commands(), *state);
  Invoked in_place = invoke_health_check(runner);
  // Must stop the test on failure, since get() below would block on a reply that has not come.
  ASSERT_TRUE(in_place.answered_at_once) << "an idle connection answers on the caller's thread";
  Reply reply = in_place.reply.get();
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.text, task.text);
  EXPECT_EQ(reply.code, task.code);
}

// The caller's thread (a front door's event thread) never waits for a connection: the call waits as a task.
TEST(HealthCheck, WithEveryConnectionLentTheCallWaitsAsATaskAndAnswersOnceOneComesBack) {
  testing::TempDir tmp;
  db::PoolOptions options;
  options.max_connections = 1;
  auto state = std::make_shared<AppState>();
  state->data_dir = tmp.path();
  state->db = db::Pool::open((tmp.path() / "sokara.db").string(), options).value();
  // Takes the pool's only connection (max_connections is 1). The optional lets the test give it
  // back at a chosen moment, with reset() below, rather than at the end of the scope.
  std::optional<db::PooledConnection> busy(std::move(state->db->acquire().value()));
  testing::CommandRunner runner(app_meta::commands(), state);

  Invoked waiting = invoke_health_check(runner);
  EXPECT_FALSE(waiting.answered_at_once);
  busy.reset();
  // The limit turns a call that is never woken into a failure; get() alone would hang the test
  // run.
  ASSERT_EQ(waiting.reply.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiting.reply.get().text, kHealthyReply);
}

TEST(HealthCheck, AReadOnlyOrFullDataFolderIsSaid) {
  const std::filesystem::path dir = "/du-lieu";
  // The limit itself is still enough space: exactly kMinFreeBytes free is no problem.
  EXPECT_EQ(data_folder_problem(dir, {false, kMinFreeBytes}), std::nullopt);
  // Read-only is reported however much space is free.
  EXPECT_EQ(data_folder_problem(dir, {true, kMinFreeBytes * 100}),
            "Thư mục dữ liệu /du-lieu chỉ cho phép đọc: không lưu được thay đổi nào. Hãy kiểm tra ổ đĩa hoặc quyền "
            "ghi của thư mục.");
  // 3 << 20 is 3145728 bytes; with 5 more the text still says 3 MB, so the odd bytes drop out of
  // the figure.
  EXPECT_EQ(data_folder_problem(dir, {false, (std::uint64_t{3} << 20) + 5}),
            "Ổ đĩa chứa thư mục dữ liệu /du-lieu đã đầy (còn 3 MB trống): hãy giải phóng dung lượng để tiếp tục lưu "
            "dữ liệu.");
}

// What the folder's own modes say, for the user the process runs as: root may write anywhere.
TEST(HealthCheck, AFolderIsReadOnlyWhenThisProcessMayNotMakeFilesInIt) {
  testing::TempDir tmp;
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::filesystem::perms mode;
    bool read_only;
  };
  // Making a file in a folder takes both the write and the enter permission, so a folder lacking
  // either one counts as read-only, except for root, whom the modes do not stop.
  const Case cases[] = {
      {"writable", std::filesystem::perms::owner_all, false},
      {"read and enter only", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, !root},
      {"write without entering", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, !root},
  };
  for (const Case& c : cases) {
    const auto dir = tmp.path() / c.name;
    std::filesystem::create_directory(dir);
    std::filesystem::permissions(dir, c.mode);
    EXPECT_EQ(folder_space(dir).read_only, c.read_only) << c.name;
    // Gives the owner full access again, so that the temporary folder can be removed afterwards.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  }
  // A folder that does not exist is not reported as read-only.
  EXPECT_FALSE(folder_space(tmp.path() / "khong-co").read_only);
}

// A store whose own files refuse writes though its folder takes them: the database, its log or its index made
// immutable (for every user, root too) or read-only (for any user but root). The reply names the file.
TEST(HealthCheck, AStoreFileThatRefusesWritesIsSaid) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    const char* suffix;  // of the file changed
    bool immutable;      // else made read-only by its mode
    bool refused;
  };
  const Case cases[] = {
      {"DatabaseImmutable", "", true, true},  {"LogImmutable", "-wal", true, true},
      {"IndexImmutable", "-shm", true, true}, {"DatabaseReadOnly", "", false, !root},
      {"LogReadOnly", "-wal", false, !root},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    auto state = std::make_shared<AppState>();
    state->data_dir = tmp.path();
    state->db = db::Pool::open((tmp.path() / "sokara.db").string()).value();
    {
      // The inner scope returns the connection to the pool before the health check runs. The write
      // is there so that the log and index files exist for the cases that change them.
      auto conn = state->db->acquire();
      ASSERT_OK(conn);
      ASSERT_TRUE((*conn)->exec_script("CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
    }
    // Shows that the store was healthy beforehand, so a refusal below comes from the changed file
    // alone.
    EXPECT_EQ(call_health_check(state).text, kHealthyReply);
    // The suffix picks the file: "" is sokara.db itself, "-wal" gives sokara.db-wal.
    const std::filesystem::path file = tmp.path() / (std::string("sokara.db") + c.suffix);
    std::optional<testing::ImmutableFile> frozen;
    if (c.immutable) {
      if (auto why = testing::immutable_unsupported(tmp.path()); !why.empty()) {
        std::cout << c.name << " skipped: " << why << "\n";
        // Leaves out this case only; GTEST_SKIP would return from the test and drop the read-only
        // cases that follow.
        continue;
      }
      frozen.emplace(file);
      ASSERT_EQ(frozen->error(), "");
    } else {
      std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    }
    const std::string expected =
        c.refused ? R"({"success":false,"data":null,"error":"Tệp )" + file.string() +
                        R"( của cơ sở dữ liệu không cho ghi (chỉ cho phép đọc hoặc bị khóa không cho sửa): không lưu )"
                        R"(được thay đổi nào. Hãy kiểm tra quyền ghi và thuộc tính của tệp.","message":null})"
                  : kHealthyReply;
    EXPECT_EQ(call_health_check(state).text, expected);
    // The immutable flag has to go first: the mode of an immutable file cannot be changed, so
    // permissions() would throw, and the file could not be deleted with its folder.
    if (frozen) frozen->clear();
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}

TEST(HealthCheck, ADatabaseThatDoesNotAnswerRejectsWithItsError) {
  testing::TempDir tmp;
  db::PoolOptions options;
  options.max_connections = 1;
  options.acquire_timeout = std::chrono::milliseconds(20);
  auto state = std::make_shared<AppState>();
  state->data_dir = tmp.path();
  state->db = db::Pool::open((tmp.path() / "sokara.db").string(), options).value();
  // Held until the test ends, so the call cannot get the single connection and gives up after the
  // 20 ms set above. The pool's own timeout text must reach the caller unchanged.
  auto busy = state->db->acquire();
  Reply reply = call_health_check(state);
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text, db::kAcquireTimeoutText);
}

}  // namespace
}  // namespace sokara

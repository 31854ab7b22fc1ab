/*
 * Runs the worker that uploads unsent audit rows against a local HTTP server and a real database.
 * Most tests call the worker's loop directly on the test thread with a sleeper that returns at
 * once and ends the loop after a set number of waits, so no real pause is spent. The outcome is
 * then read from three sides: the requests the server received, the synced_to_cloud marks in the
 * database and the lines printed to stderr. The last test starts the worker on a task pool instead
 * and stops it from outside.
 */
#include "audit/audit_sync_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audit/audit_trail.h"
#include "db/db_test_support.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"

namespace sokara {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The last test also checks that audit_sync_config appends this path to the configured backend
// address.
constexpr const char* kUploadPath = "/api/v1/telemetry/audit-sync";
// Printed once per run, even when there is nothing to send; the tests compare the complete output,
// so any further line fails them.
constexpr const char* kStartLine = "[security-worker] Khởi động tiến trình giám sát an ninh & đồng bộ audit...";

std::string success_line(size_t rows) {
  return "[security-worker] Đã đồng bộ thành công " + std::to_string(rows) + " bản ghi audit log lên cloud.";
}

// Lets the worker wait `allowed` times (recording each wait), then tells it to stop.
class CountingSleeper : public audit::Sleeper {
 public:
  explicit CountingSleeper(int allowed) : allowed_(allowed) {}
  bool sleep_for(milliseconds duration) override {
    waits.push_back(duration);
    // The refused wait is recorded too, so `waits` ends up with allowed + 1 entries: with 4
    // allowed, four calls return true and the fifth returns false. Later calls stay false, as the
    // counter keeps falling below zero.
    return allowed_-- > 0;
  }
  std::vector<milliseconds> waits;

 private:
  int allowed_;
};

class AuditSyncWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = harness_.start();
    ASSERT_OK(started);
    // The state owns the database pool the worker uses, so the fixture holds it for the whole
    // test.
    state_ = *started;
    config_.endpoint = server_.url(kUploadPath);
    config_.request_timeout = milliseconds(2000);
  }

  void append_rows(int count) {
    // In a new database the ids start at 1, which is why the tests can name rows as range(1, 50).
    // The loop number goes into ban_ghi_id and starts at 0.
    for (int i = 0; i < count; ++i) {
      auto id = audit::append_audit_log(*state_->db, {"0101", "X", "hoa_don", std::to_string(i), {}, {}, {}});
      ASSERT_OK(id);
    }
  }

  // Runs the worker until `sleeper` stops it; gives what it printed.
  std::string run(CountingSleeper& sleeper) {
    ::testing::internal::CaptureStderr();
    // Returns when the sleeper refuses a wait, so everything printed is complete before it is
    // collected.
    audit::run_audit_sync_worker(*state_->db, config_, sleeper);
    return ::testing::internal::GetCapturedStderr();
  }
  // Runs `cycles` cycles: the first wait and cycles - 1 pauses pass, the next pause stops the worker.
  std::string run_cycles(int cycles) {
    // The wait before the first cycle uses up one allowance. With cycles = 1 that wait passes, one
    // cycle runs, and the pause after it ends the loop.
    CountingSleeper sleeper(cycles);
    return run(sleeper);
  }

  // The ids each request carried, in order.
  std::vector<std::vector<int64_t>> sent_ids() {
    std::vector<std::vector<int64_t>> out;
    for (const auto& request : server_.requests()) {
      std::vector<int64_t> ids;
      for (const auto& row : Json::parse(request.body)) ids.push_back(row["id"].get<int64_t>());
      out.push_back(ids);
    }
    return out;
  }

  std::string delivered() {
    // Read from the database file rather than from the worker, and given as text, hence
    // comparisons such as "120".
    return testing::value(harness_.db_path(), "SELECT COUNT(*) FROM audit_logs WHERE synced_to_cloud = 1");
  }

  // Both ends are included: range(101, 120) holds 20 ids.
  static std::vector<int64_t> range(int64_t first, int64_t last) {
    std::vector<int64_t> out;
    for (int64_t i = first; i <= last; ++i) out.push_back(i);
    return out;
  }

  testing::StartHarness harness_;
  std::shared_ptr<AppState> state_;
  testing::StandInServer server_;
  audit::AuditSyncConfig config_;
};

TEST_F(AuditSyncWorker, DeliversABacklogOldestFirstInBatchesOfFifty) {
  append_rows(120);
  server_.on("POST", kUploadPath, testing::reply_with(200, R"({"ok":true})"));
  // The first wait and three pauses pass, giving four cycles: 50, 50 and 20 rows, then one that
  // finds nothing and stays silent.
  CountingSleeper sleeper(4);
  std::string printed = run(sleeper);

  EXPECT_EQ(sent_ids(), (std::vector<std::vector<int64_t>>{range(1, 50), range(51, 100), range(101, 120)}));
  EXPECT_EQ(delivered(), "120");
  EXPECT_EQ(printed, std::string(kStartLine) + "\n" + success_line(50) + "\n" + success_line(50) + "\n" +
                         success_line(20) + "\n");
  // The pause stays at 900 seconds even while a backlog remains; a full batch does not bring the
  // next cycle forward.
  EXPECT_EQ(sleeper.waits,
            (std::vector<milliseconds>{seconds(10), seconds(900), seconds(900), seconds(900), seconds(900)}));
}

TEST_F(AuditSyncWorker, PostsTheRowsAsAJsonArrayOfRecords) {
  ASSERT_OK(audit::append_audit_log(*state_->db, {"0101", "X", "hoa_don", "15", "cũ", {}, "an"}));
  // 204 has no body, so delivery is judged by the status and not by an answer text.
  server_.on("POST", kUploadPath, testing::reply_with(204));
  run_cycles(1);

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, kUploadPath);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), "");
  // OrderedJson keeps the keys in the order they were sent, which the comparison of `keys` below
  // depends on.
  auto body = OrderedJson::parse(requests[0].body);
  ASSERT_EQ(body.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [key, _] : body[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "mst_cty", "hanh_dong", "bang_du_lieu", "ban_ghi_id", "du_lieu_cu",
                                            "du_lieu_moi", "nguoi_thuc_hien", "dia_chi_ip", "chu_ky_bao_mat",
                                            "synced_to_cloud", "created_at"}));
  EXPECT_EQ(body[0]["du_lieu_cu"], "cũ");
  EXPECT_EQ(body[0]["du_lieu_moi"], nullptr);
  // The record is sent as it was read, before the mark is set, so an uploaded row shows 0 although
  // the database holds 1 afterwards.
  EXPECT_EQ(body[0]["synced_to_cloud"], 0);
  // The stored signature travels with the row, and a receiver can compute it again from the fields
  // sent.
  EXPECT_EQ(body[0]["chu_ky_bao_mat"],
            audit::audit_signature("0101", "X", "hoa_don", "15", std::string("cũ"), std::nullopt));
  EXPECT_EQ(delivered(), "1");
}

TEST_F(AuditSyncWorker, AnEmptyTrailSendsNothing) {
  std::string printed = run_cycles(3);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(printed, std::string(kStartLine) + "\n");
}

struct UndeliveredCase {
  std::string name;
  enum class Backend { error500, redirect, refusing, silent } backend;
  // How many requests reach server_ in two cycles. It is 0 where the endpoint points at a dead
  // port instead.
  size_t requests;
};
void PrintTo(const UndeliveredCase& c, std::ostream* os) { *os << c.name; }

class AuditSyncUndelivered : public AuditSyncWorker, public ::testing::WithParamInterface<UndeliveredCase> {};

TEST_P(AuditSyncUndelivered, LeavesTheRowsForALaterCycleSilently) {
  using Backend = UndeliveredCase::Backend;
  // More than one batch, so a worker that moved on after a failure would send 51 to 60 in its
  // second cycle and be caught.
  append_rows(60);
  // Declared outside the switch because the port has to stay occupied until the run is over.
  std::unique_ptr<testing::DeadPort> dead;
  switch (GetParam().backend) {
    case Backend::error500:
      server_.on("POST", kUploadPath, testing::reply_with(500));
      break;
    case Backend::redirect:
      // A client that follows a 303 sends a GET to the new place, and that would be answered with
      // 200. The worker must not follow it, or the rows would be marked though nobody accepted
      // them; a GET would also raise the request count above 2.
      server_.on("POST", kUploadPath, testing::redirect_to("/accepted", 303));
      server_.on("GET", "/accepted", testing::reply_with(200));
      break;
    case Backend::refusing:
    case Backend::silent:
      dead = std::make_unique<testing::DeadPort>(GetParam().backend == Backend::refusing
                                                     ? testing::DeadPort::Kind::refusing
                                                     : testing::DeadPort::Kind::silent);
      config_.endpoint = dead->url(kUploadPath);
      // Shorter than the fixture's two seconds, as the silent port makes each of the two cycles
      // wait for the whole time-out.
      config_.request_timeout = milliseconds(300);
      break;
  }
  std::string printed = run_cycles(2);

  EXPECT_EQ(printed, std::string(kStartLine) + "\n");
  EXPECT_EQ(delivered(), "0");
  auto sent = sent_ids();
  EXPECT_EQ(sent.size(), GetParam().requests);
  for (const auto& ids : sent) EXPECT_EQ(ids, range(1, 50)) << "the same oldest rows every cycle";
}

INSTANTIATE_TEST_SUITE_P(
    Backends, AuditSyncUndelivered,
    ::testing::Values(UndeliveredCase{"ServerError", UndeliveredCase::Backend::error500, 2},
                      UndeliveredCase{"RedirectIsNotDelivery", UndeliveredCase::Backend::redirect, 2},
                      UndeliveredCase{"ConnectionRefused", UndeliveredCase::Backend::refusing, 0},
                      UndeliveredCase{"NoAnswerUntilTheTimeOut", UndeliveredCase::Backend::silent, 0}),
    [](const ::testing::TestParamInfo<UndeliveredCase>& info) { return info.param.name; });

TEST_F(AuditSyncWorker, CountsOnlyTheRowsItCouldMark) {
  append_rows(3);
  // The server accepts all three rows, but marking row 2 fails in the database. ABORT undoes the
  // failing statement, so rows 1 and 3 can keep their marks only if one refusal does not spoil the
  // rest. Row 2 stays unsent in the books and is due again, which means a receiver may get the
  // same id twice.
  ASSERT_TRUE(testing::rows(harness_.db_path(),
                            "CREATE TRIGGER refuse_mark BEFORE UPDATE OF synced_to_cloud ON audit_logs "
                            "WHEN old.id = 2 BEGIN SELECT RAISE(ABORT, 'không đánh dấu được'); END")
                  .empty());
  server_.on("POST", kUploadPath, testing::reply_with(200));
  std::string printed = run_cycles(1);

  EXPECT_EQ(printed, std::string(kStartLine) + "\n" + success_line(2) + "\n");
  EXPECT_EQ(testing::rows(harness_.db_path(), "SELECT id FROM audit_logs WHERE synced_to_cloud = 0"),
            std::vector<std::string>{"2"});
}

TEST_F(AuditSyncWorker, ARowAddedWhileABatchIsInFlightWaitsForTheNextCycle) {
  append_rows(2);
  // The handler runs after the batch was read and before it is marked. Row 3 must stay at 0, so
  // the worker has to mark the ids it sent and not every unsent row. The insert also requires that
  // the database can be written while the request is open.
  server_.on("POST", kUploadPath, [this](const httplib::Request&, httplib::Response& res) {
    EXPECT_OK(audit::append_audit_log(*state_->db, {"0101", "Y", "hoa_don", "late", {}, {}, {}}));
    res.status = 200;
  });
  run_cycles(1);
  EXPECT_EQ(testing::rows(harness_.db_path(), "SELECT id FROM audit_logs WHERE synced_to_cloud = 0"),
            std::vector<std::string>{"3"});
}

TEST_F(AuditSyncWorker, AStartedWorkerDeliversOnItsTaskAndStopsWhenAsked) {
  append_rows(1);
  server_.on("POST", kUploadPath, testing::reply_with(200));
  InstallSettings settings;
  settings.service_backend_url = server_.url();
  audit::AuditSyncConfig config = audit::audit_sync_config(settings);
  EXPECT_EQ(config.endpoint, server_.url(kUploadPath));
  // Replaces the ten-second first wait, since this test runs with real time.
  config.first_wait = milliseconds(0);

  ::testing::internal::CaptureStderr();
  {
    TaskPool tasks(1);
    auto worker = audit::AuditSyncWorker::start(tasks, state_->db, config);
    // Polls for up to about 5 seconds (500 times 10 ms) and leaves early once the row is marked.
    for (int i = 0; i < 500 && delivered() != "1"; ++i) std::this_thread::sleep_for(milliseconds(10));
    worker->stop();  // ends the 900-second pause at once
    worker->join();
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(delivered(), "1");
  // The stop must end the loop, not start one more cycle.
  EXPECT_EQ(server_.requests().size(), 1u);
}

}  // namespace
}  // namespace sokara

/*
 * Delivers waiting audit_logs rows to the service backend from one long-running task.
 * start_audit_sync_worker builds the configuration and submits the loop, which alternates waits
 * with cycles; a cycle reads a batch, posts it and then flags its rows. Progress between cycles
 * lives in the synced_to_cloud column, so a row whose flag was not set is selected again and may
 * reach the backend twice. The task and its AuditSyncWorker handle share one Control, through
 * which stop() and join() talk to the loop.
 */
#include "audit/audit_sync_worker.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>
#include <vector>

#include "audit/records.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/log.h"
#include "core/service_endpoints.h"
#include "db/rows.h"

namespace sokara::audit {

namespace {

constexpr std::string_view kTag = "security-worker";
constexpr std::string_view kUploadPath = "/api/v1/telemetry/audit-sync";
// With 120 rows waiting and every request accepted and marked, three cycles send 50, 50 and 20.
constexpr std::string_view kReadBatch =
    "SELECT id, mst_cty, hanh_dong, bang_du_lieu, ban_ghi_id, du_lieu_cu, du_lieu_moi, nguoi_thuc_hien, dia_chi_ip, "
    "chu_ky_bao_mat, synced_to_cloud, created_at FROM audit_logs WHERE synced_to_cloud = 0 ORDER BY id ASC LIMIT 50";
constexpr std::string_view kMarkDelivered = "UPDATE audit_logs SET synced_to_cloud = 1 WHERE id = ?";
// The answer's body is not used; a short one is read and a long one cut off.
constexpr size_t kReplyBodyCap = 64 * 1024;

void report_failed_cycle(std::string_view error) { log_line(kTag, fmt::format("Chu kỳ kiểm tra ghi nhận: {}", error)); }

// The connection is local to this function, so the cycle holds none while its request is in
// flight.
Result<std::vector<AuditLog>> read_batch(db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all<AuditLog>(**conn, kReadBatch);
}

// Marks each row with its own statement; a failed one is passed over and its row is sent again later.
size_t mark_delivered(db::Pool& pool, const std::vector<int64_t>& ids) {
  auto conn = pool.acquire();
  if (!conn) return 0;
  size_t marked = 0;
  for (int64_t id : ids) {
    // A statement can succeed and still match no row, so changes() keeps such an id out of the
    // count.
    if ((*conn)->execute(kMarkDelivered, id) && (*conn)->changes() > 0) ++marked;
  }
  return marked;
}

}  // namespace

AuditSyncConfig audit_sync_config(const InstallSettings& settings) {
  AuditSyncConfig config;
  config.endpoint = service_backend_url(settings) + std::string(kUploadPath);
  return config;
}

AuditSyncCycle run_audit_sync_cycle(db::Pool& pool, const AuditSyncConfig& config) {
  AuditSyncCycle cycle;
  auto client = http::Client::create();
  if (!client) {
    report_failed_cycle(client.error());
    return cycle;
  }
  auto batch = read_batch(pool);
  if (!batch) {
    report_failed_cycle(batch.error());
    return cycle;
  }
  if (batch->empty()) return cycle;

  // The ids come from the batch itself, so rows appended while the request runs are not marked
  // with it.
  std::vector<int64_t> ids;
  ids.reserve(batch->size());
  for (const auto& row : *batch) ids.push_back(row.id);

  http::Request request;
  request.method = "POST";
  request.url = config.endpoint;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = write_json(records::to_record_json(*batch));
  request.timeout = config.request_timeout;
  // A redirected POST would arrive as a GET without the rows, and its 2xx must not mark them delivered.
  request.follow_redirects = false;
  request.max_body_bytes = kReplyBodyCap;
  request.ca_file = config.ca_file;
  // Set before sending, so 30 rows answered with a 503 give sent 30, accepted false and marked 0.
  cycle.sent = batch->size();

  auto reply = client->send(request);
  if (!reply || reply->status < 200 || reply->status > 299) return cycle;
  cycle.accepted = true;
  cycle.marked = mark_delivered(pool, ids);
  log_line(kTag, fmt::format("Đã đồng bộ thành công {} bản ghi audit log lên cloud.", cycle.marked));
  return cycle;
}

void run_audit_sync_worker(db::Pool& pool, const AuditSyncConfig& config, Sleeper& sleeper) {
  if (!sleeper.sleep_for(config.first_wait)) return;
  log_line(kTag, "Khởi động tiến trình giám sát an ninh & đồng bộ audit...");
  do {
    run_audit_sync_cycle(pool, config);
  } while (sleeper.sleep_for(config.pause));
}

// The worker's real clock and its stop signal.
struct AuditSyncWorker::Control : Sleeper {
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  bool done = false;

  bool sleep_for(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mu);
    // wait_for returns the predicate's value, true once stopping is set, hence the negation. The
    // predicate is tested before waiting, so a stop made during a cycle is not lost, and a
    // spurious wake-up does not shorten the wait.
    return !cv.wait_for(lock, duration, [this] { return stopping; });
  }
};

std::shared_ptr<AuditSyncWorker> AuditSyncWorker::start(TaskPool& tasks, std::shared_ptr<db::Pool> pool,
                                                        AuditSyncConfig config) {
  auto control = std::make_shared<Control>();
  // The task holds its own share of the control, so dropping the handle neither invalidates it nor
  // stops the loop.
  tasks.submit([control, pool = std::move(pool), config = std::move(config)] {
    run_audit_sync_worker(*pool, config, *control);
    {
      // Setting done under the mutex keeps join() from testing the flag and then missing the
      // notification.
      std::lock_guard lock(control->mu);
      control->done = true;
    }
    control->cv.notify_all();
  });
  return std::make_shared<AuditSyncWorker>(std::move(control));
}

void AuditSyncWorker::stop() {
  {
    std::lock_guard lock(control_->mu);
    control_->stopping = true;
  }
  control_->cv.notify_all();
}

void AuditSyncWorker::join() {
  std::unique_lock lock(control_->mu);
  // Does not ask for a stop: without an earlier stop() this blocks for as long as the loop runs.
  control_->cv.wait(lock, [this] { return control_->done; });
}

std::shared_ptr<AuditSyncWorker> start_audit_sync_worker(AppHandle& app, std::shared_ptr<db::Pool> pool) {
  return AuditSyncWorker::start(app.runtime.tasks, std::move(pool), audit_sync_config(app.settings));
}

}  // namespace sokara::audit

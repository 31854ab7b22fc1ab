// The audit upload worker: a background task that sends the audit rows not yet delivered to the service backend, at
// most 50 a cycle and oldest first, and marks them delivered once the backend has accepted them.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "core/app_handle.h"
#include "core/install_settings.h"
#include "core/task_pool.h"
#include "db/pool.h"

namespace sokara::audit {

// Where and how often the worker delivers; tests point it at a loopback backend and shorten the waits.
struct AuditSyncConfig {
  // The full address of the upload: the service backend's base address and "/api/v1/telemetry/audit-sync".
  std::string endpoint;
  std::chrono::milliseconds first_wait{std::chrono::seconds(10)};
  // Counted from the end of one cycle to the start of the next.
  std::chrono::milliseconds pause{std::chrono::seconds(900)};
  std::chrono::milliseconds request_timeout{std::chrono::seconds(10)};
  // PEM file of the authorities to trust instead of the system's (test stand-ins only).
  std::string ca_file;
};

// The configuration of the running application: the upload address under the installation's service backend.
AuditSyncConfig audit_sync_config(const InstallSettings& settings);

// The worker's waits. A stop ends the current and every later wait at once.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Waits `duration`; false when the worker is to stop.
  virtual bool sleep_for(std::chrono::milliseconds duration) = 0;
};

// What one cycle did.
struct AuditSyncCycle {
  size_t sent = 0;        // rows in the request, 0 when none was sent
  bool accepted = false;  // the backend answered 2xx
  size_t marked = 0;      // rows marked delivered
};

// One cycle: reads up to 50 undelivered rows, POSTs them as one JSON array of AuditLog records, and on a 2xx answer
// marks each of them delivered with its own statement. A failed client or query prints one "[security-worker]" line;
// a failed request, another status or a failed mark is silent and leaves those rows for a later cycle. The success
// line counts the rows actually marked.
AuditSyncCycle run_audit_sync_cycle(db::Pool& pool, const AuditSyncConfig& config);

// The worker: the first wait, the start line, then cycles separated by the pause, until `sleeper` says stop (in the
// application it never does).
void run_audit_sync_worker(db::Pool& pool, const AuditSyncConfig& config, Sleeper& sleeper);

// A worker running as a task of a pool, with the real clock.
class AuditSyncWorker {
 public:
  // Submits the worker to `tasks`; it keeps `pool` alive while it runs.
  static std::shared_ptr<AuditSyncWorker> start(TaskPool& tasks, std::shared_ptr<db::Pool> pool,
                                                AuditSyncConfig config);

  // Ends the current wait; the worker returns after the cycle it may be running. For tests and an orderly exit.
  void stop();
  // Waits until the worker has returned.
  void join();

  struct Control;
  explicit AuditSyncWorker(std::shared_ptr<Control> control) : control_(std::move(control)) {}

 private:
  std::shared_ptr<Control> control_;
};

// Starts the application's worker on its task pool, with the installation's service backend. Called once at start-up,
// after AppState has been registered.
std::shared_ptr<AuditSyncWorker> start_audit_sync_worker(AppHandle& app, std::shared_ptr<db::Pool> pool);

}  // namespace sokara::audit

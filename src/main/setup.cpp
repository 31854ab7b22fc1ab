/*
 * Brings the process to the point where commands can be served, or ends it with one message.
 * setup_app resolves the data folder first, because the crash hook and the settings are placed by
 * it, and a failing step calls stop(), which does not return.
 */
#include "main/setup.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "audit/audit_sync_worker.h"
#include "core/log.h"
#include "core/panic.h"
#include "core/paths.h"
#include "crash_report/crash_report.h"
#include "db/app_state.h"
#include "db/init_database.h"
#include "main/settings_file.h"

namespace sokara {

namespace {

std::mutex g_notice_mu;
std::function<void(const std::string&)> g_notice;

}  // namespace

void set_stop_notice(std::function<void(const std::string& text)> notice) {
  std::lock_guard lock(g_notice_mu);
  g_notice = std::move(notice);
}

void stop(std::string_view message, std::string_view detail, SourceLocation where) {
  std::string text(message);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  if (!crash_report::report_panic_to_hook(text, location_text(where))) {
    std::string line = text + "\n";
    fputs(line.c_str(), stderr);
  }
  std::function<void(const std::string&)> notice;
  {
    std::lock_guard lock(g_notice_mu);
    // Swapping empties the global, so a second stopping thread finds no notice. The call comes
    // after the lock is released, so a notice that itself reaches set_stop_notice cannot deadlock.
    notice.swap(g_notice);
  }
  if (notice) notice(text);
  std::fflush(nullptr);
  // `_Exit` runs no destructors or exit handlers and need not flush streams, hence the flush just
  // before it.
  std::_Exit(1);
}

void setup_app(AppHandle& app) {
  auto data_dir = resolve_data_dir();
  if (!data_dir) stop("Không tìm thấy app data dir");
  app.data_dir = *data_dir;

  crash_report::install_crash_panic_hook(app.data_dir);

  if (auto st = init_default_settings(app.resource_dir, app.data_dir); !st) {
    stop("Không thể khởi tạo settings mặc định", st.error());
  }

  // init_database registers AppState in `app` itself; background work starts only after that.
  auto state = init_database(app);
  if (!state) stop(state.error());
  // Runs until the process ends; nothing stops it.
  (void)audit::start_audit_sync_worker(app, (*state)->db);
}

void finish_store(AppHandle& app) {
  const std::shared_ptr<AppState> state = app.states.get();
  if (!state || !state->db) return;
  if (auto folded = state->db->fold_log(std::chrono::seconds(2)); !folded) log_line("DB", folded.error());
}

}  // namespace sokara

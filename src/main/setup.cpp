#include "main/setup.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "audit/audit_sync_worker.h"
#include "core/log.h"
#include "core/paths.h"
#include "crash_report/crash_report.h"
#include "db/init_database.h"
#include "main/settings_file.h"

namespace sokara {

namespace {
std::atomic<bool> g_hook_installed{false};
std::string g_hook_data_dir;  // written once before g_hook_installed is set
}  // namespace

void stop(std::string_view message, std::string_view detail) {
  std::string text(message);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  if (g_hook_installed.load()) {
    crash_report::report_panic(g_hook_data_dir, text, "setup_app");
  } else {
    std::string line = text + "\n";
    fputs(line.c_str(), stderr);
  }
  std::_Exit(1);
}

void setup_app(AppHandle& app) {
  auto data_dir = resolve_data_dir();
  if (!data_dir) stop("Không tìm thấy app data dir");
  app.data_dir = *data_dir;

  g_hook_data_dir = app.data_dir.string();
  crash_report::install_crash_panic_hook(app.data_dir);
  g_hook_installed = true;

  if (auto st = init_default_settings(app.resource_dir, app.data_dir); !st) {
    stop("Không thể khởi tạo settings mặc định", st.error());
  }

  // init_database registers AppState in `app` itself; background work starts only after that.
  auto state = init_database(app);
  if (!state) stop(state.error());
  // Runs until the process ends; nothing stops it.
  (void)audit::start_audit_sync_worker(app, (*state)->db);
}

}  // namespace sokara

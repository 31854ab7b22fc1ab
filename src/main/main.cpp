// Process entry: parse the command line, run the setup step, then serve commands through the window or, without a
// display or with --serve, through the loopback bridge.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "bridge/bridge.h"
#include "commands/command_table.h"
#include "core/app_handle.h"
#include "core/log.h"
#include "core/paths.h"
#include "dispatch/dispatcher.h"
#include "main/setup.h"
#include "main/test_events.h"
#include "shell/window.h"

namespace {

struct Options {
  bool serve = false;
  int port = 0;
};

bool parse_options(int argc, char** argv, Options& opt) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--serve") {
      opt.serve = true;
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      if (!end || *end || p < 0 || p > 65535) return false;
      opt.port = static_cast<int>(p);
    } else {
      return false;
    }
  }
  return true;
}

bool has_display() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sokara;
  Options opt;
  if (!parse_options(argc, argv, opt)) {
    std::cerr << "Cách dùng: sokara [--serve [--port N]]\n";
    return 2;
  }

  Runtime runtime;
  EventBus events;
  AppHandle app{.data_dir = {},
                .resource_dir = resolve_resource_dir(),
                .settings = {},
                .runtime = runtime,
                .events = events,
                .states = {}};
  auto settings = load_install_settings(app.resource_dir);
  if (!settings) stop("Lỗi khi chạy ứng dụng", settings.error());
  app.settings = settings.value();

  setup_app(app);
  Dispatcher dispatcher(build_command_table(), app);

  auto pings = start_test_pings(events);

  if (!opt.serve && has_display() && shell::window_available()) {
    auto window = shell::main_window_config(app);
    if (!window) stop("Lỗi khi chạy ứng dụng", window.error());
    auto shown = shell::run_window(app, dispatcher, *window);
    if (!shown) stop("Lỗi khi chạy ứng dụng", shown.error());
    // Closing the window ends the process; background tasks end with it, as after the bridge below.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (!opt.serve && has_display()) {
    log_line("shell", "Cửa sổ ứng dụng chưa có trong bản dựng này; dùng cầu nối cục bộ.");
  } else if (!opt.serve) {
    log_line("shell", "Không có màn hình: chạy cầu nối cục bộ (--serve).");
  }
  auto status = bridge::serve(app, dispatcher, opt.port);
  if (!status) stop("Lỗi khi chạy ứng dụng", status.error());
  // No shutdown step: the bridge has answered every call it took, and background tasks, which may still run and
  // hold the handle, end with the process instead of being waited for (SQLite's journal keeps the store whole).
  std::fflush(nullptr);
  std::_Exit(0);
}

// Process entry: parse the command line, run the setup step, then serve commands through the window or, without a
// display or with --serve, through the loopback bridge.
//
// Order of start-up: the soft limit of open descriptors is raised to the hard one (core/descriptors.h), the two
// pools (`Runtime`) and the `EventBus` are built and the installation settings read; then `setup_app`
// (main/setup.h). Only after it is the dispatcher built and a front door served, so no command runs before
// `AppState` exists. With a display the window "main" is created and starts loading its page before `setup_app`, so
// the web view's processes start meanwhile; calls its page posts early wait and are answered once the dispatcher is
// attached. Every start-up failure goes through `stop()`: its fixed Vietnamese text, ": ", the cause. After the
// bridge stops (or the window closes) the store's log is folded into the database file (`finish_store`) and the
// process ends with `_Exit(0)`: background tasks are not waited for and must never count on it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "commands/command_table.h"
#include "core/app_handle.h"
#include "core/descriptors.h"
#include "core/log.h"
#include "core/paths.h"
#include "dispatch/dispatcher.h"
#include "embedding/embedder.h"
#include "embedding/onnx_runtime.h"
#include "main/setup.h"
#include "main/test_clock.h"
#include "main/test_events.h"
#include "shell/window.h"
#include "shell/window_module.h"
#include "shell_services/services.h"
#include "shell_services/stand_ins.h"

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
  // A child process (the tax-portal sidecar) that exits while we write to it must give that write an error, not end
  // this process; children start with the default disposition again.
  std::signal(SIGPIPE, SIG_IGN);
  embedding::disable_runtime_telemetry();
  // Every waiting call may hold a connection of the bridge and one to an outside service; the desktop's default
  // soft limit would run out long before the hard one.
  raise_open_file_limit();
  Options opt;
  if (!parse_options(argc, argv, opt)) {
    std::cerr << "Cách dùng: sokara [--serve [--port N]]\n";
    return 2;
  }

  // Before anything reads the time: an end-to-end run's own day.
  if (auto clock = start_test_clock(); !clock) stop("Lỗi khi chạy ứng dụng", clock.error());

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

  // The shell services' platform pieces: the desktop's, or the stand-ins an end-to-end test asked for.
  const auto executable = shell_services::SelfProcess::running_executable();
  auto kit = shell_services::stand_in_kit_from_environment();
  const bool stand_ins = kit.has_value();
  if (!kit) {
    kit = shell_services::ServiceKit{
        .dialogs = std::make_shared<shell_services::NoDialogs>(),
        .opener = std::make_shared<shell_services::XdgUrlOpener>(),
        .process =
            std::make_shared<shell_services::SelfProcess>(executable, std::vector<std::string>(argv, argv + argc)),
    };
  }

  // The window "main" exists, and its page starts loading, before the setup step; nothing is served until after it.
  std::unique_ptr<shell::Window> window;
  if (!opt.serve && has_display() && shell::window_available()) {
    auto config = shell::main_window_config(app);
    if (!config) stop("Lỗi khi chạy ứng dụng", config.error());
    config->opener = kit->opener;
    auto opened = shell::open_window(app, std::move(config.value()));
    if (!opened) stop("Lỗi khi chạy ứng dụng", opened.error());
    window = std::move(opened.value());
  }

  if (window && !stand_ins) kit->dialogs = shell::window_dialogs(*window);

  // A start the setup step cannot finish (a read-only data folder, a database that cannot be opened) is said where the
  // user looks: in the window, or on the bridge's standard output where its address would have been.
  if (window) {
    set_stop_notice([&window](const std::string& text) { shell::show_start_failure(*window, text); });
  } else {
    set_stop_notice([](const std::string& text) {
      const std::string line = text + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    });
  }
  setup_app(app);
  if (window) set_stop_notice({});  // once the window has served, it is closed
  // The document assistant's model, when its files are here: loaded while the first page comes up, not by the first
  // question.
  embedding::preload_when_on_disk(embedding::process_embedding_model(app.settings), app.data_dir, runtime.blocking);
  Dispatcher dispatcher(build_command_table(), app);
  auto services_config = shell_services::services_config(app, executable);
  // An update replaces the window's module with the program, never leaving one of another version beside it.
  services_config.updater.companions = {{shell::kWindowModuleFile, shell::kWindowModuleEntry}};
  shell_services::ShellServices services(app, *kit, std::move(services_config));

  auto pings = start_test_pings(events);

  if (window) {
    auto ran = shell::run_window(*window, dispatcher, &services);
    if (!ran) stop("Lỗi khi chạy ứng dụng", ran.error());
    // Closing the window ends the process; background tasks end with it, as after the bridge below.
    finish_store(app);
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (!opt.serve && has_display()) {
    log_line("shell", "Cửa sổ ứng dụng chưa có trong bản dựng này; dùng cầu nối cục bộ.");
  } else if (!opt.serve) {
    log_line("shell", "Không có màn hình: chạy cầu nối cục bộ (--serve).");
  }
  auto status = bridge::serve(app, dispatcher, &services, opt.port);
  if (!status) stop("Lỗi khi chạy ứng dụng", status.error());
  // No shutdown step: the bridge has answered every call it took, and background tasks, which may still run and
  // hold the handle, end with the process instead of being waited for (SQLite's journal keeps the store whole);
  // the database file is first made to hold every commit by itself.
  finish_store(app);
  std::fflush(nullptr);
  std::_Exit(0);
}

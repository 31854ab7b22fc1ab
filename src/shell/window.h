// The desktop window host: the window "main" with a WebKitGTK web view on the embedded front end, its command
// channel, events, file drops, downloads and links. Every GTK and WebKit call of the program stays behind this
// header, in the window module that `open_window` loads (shell/window_module.h), so a process that never shows a
// window never maps those libraries; a build without SOKARA_WITH_WINDOW answers `window_available()` false and
// `run_window` with an error.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app_config/asset_protocol.h"
#include "app_config/embedded_frontend.h"
#include "app_config/frontend_prefetch.h"
#include "app_config/identity.h"
#include "core/result.h"
#include "shell_services/dialogs.h"
#include "shell_services/url_opener.h"

namespace sokara {

struct AppHandle;
class Dispatcher;

namespace front_door {
class ServiceHost;
}

namespace shell {

// What the host shows and where it keeps things; built once by the process entry.
struct WindowConfig {
  app_config::WindowSettings window = app_config::kMainWindow;
  const app_config::EmbeddedFrontend* frontend = nullptr;
  // The entry page's files, decoding while the window starts (may be none).
  std::shared_ptr<app_config::FrontendPrefetch> prefetch;
  std::filesystem::path profile_dir;  // the web view's persistent profile (local storage, cookies, caches)
  app_config::AssetScope asset_scope;
  std::shared_ptr<shell_services::UrlOpener> opener;  // links that leave the application
  // Test mode ($SOKARA_WINDOW_SNAPSHOT): once the entry page shows the back end's health answer (or 20 s pass),
  // the host saves a PNG of the web view here, prints one JSON line of timings (and the icon's size) on standard
  // output and closes.
  std::optional<std::filesystem::path> snapshot_file;
  // Test mode may first open a page: once online, press the navigation button labelled `snapshot_open`
  // ($SOKARA_WINDOW_SNAPSHOT_OPEN), then wait until the frame shows `snapshot_until` ($SOKARA_WINDOW_SNAPSHOT_UNTIL)
  // within the same time limit; a text that never shows fails the run.
  std::string snapshot_open;
  std::string snapshot_until;
  // Test mode may then drive the page like a user: the text of the script file $SOKARA_WINDOW_SNAPSHOT_SCRIPT runs
  // once as the body of an async function in the page; the text it resolves with joins the report ("script"), and
  // a script that throws fails the run. Read only in test mode, from a file the test itself wrote.
  std::string snapshot_script;
};

// Whether this build carries the desktop window (its module is not loaded to answer).
bool window_available();

// The configuration of the window "main" for this installation: the embedded front end, the persistent profile in
// the state folder (neither the data folder nor the cache, which may be cleaned at any time), the asset scope over
// the data, state and resource folders, xdg-open for links. The error is a Vietnamese text when the state folder
// cannot be resolved.
Result<WindowConfig> main_window_config(const AppHandle& app);

// The open window "main": its page is loading, but nothing is served until `run_window`.
class Window {
 public:
  struct Impl;  // the window module's host record
  using Close = void (*)(Impl*);
  Window(Impl* impl, Close close) : impl_(impl, close) {}
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl, Close> impl_;
};

// Loads the window module, opens the window on the calling thread (the process's main thread) and starts loading
// the entry page, so the web view starts while the setup step runs. Requests and calls of the page wait until
// `run_window`. The error is a Vietnamese text when the module cannot be loaded (the loader's own text in
// parentheses) or the display cannot be opened. When an end-to-end run moved the process's clock (core/clock.h), the
// page's `Date` reads the same moved time.
Result<std::unique_ptr<Window>> open_window(AppHandle& app, WindowConfig config);

// The window's native dialogs (GTK), modal over the window; each runs on the main thread while the calling task
// waits for the user's answer.
std::shared_ptr<shell_services::Dialogs> window_dialogs(Window& window);

// Serves the window's page, its calls (through `dispatcher` and, for "plugin:" names that pass the permission
// check, `services`) and events on the calling thread, and returns when the window has been closed. In test mode
// the error says why the page never became ready.
Status run_window(Window& window, Dispatcher& dispatcher, front_door::ServiceHost* services);

// Shows `text` in the window in place of the front end (why the program cannot start: the user reads it there, not
// on a terminal) and returns once the window has been closed; nothing of the front end runs meanwhile. The page is
// fixed markup without scripts, the text escaped into it. In test mode the window closes once the page has been read,
// its state reported as "failed".
void show_start_failure(Window& window, const std::string& text);

}  // namespace shell
}  // namespace sokara

// The window host's shared pieces on the GTK side: the host record, the page as other threads see it, and the
// hand-over to the main thread. Included only by the *_gtk.cpp files of this module.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/result.h"
#include "dispatch/dispatcher.h"
#include "shell/channel.h"
#include "shell/window.h"

namespace sokara::shell::gtk {

inline constexpr const char* kLogTag = "shell";

// The origins under which the window's two schemes serve: the embedded front end and files on disk.
inline constexpr const char* kAppScheme = "sokara";
inline constexpr std::string_view kAppOrigin = "sokara://localhost";
inline constexpr const char* kAssetScheme = "asset";
inline constexpr std::string_view kAssetOrigin = "asset://localhost";

// The window's page; touched on the main thread only, shared with replies that arrive later.
struct Page {
  WebKitWebView* view = nullptr;  // null once the window is gone
  uint64_t generation = 0;        // grows with every committed load, so an older page's replies are dropped
};

// A file drag from another program over the web view, followed from its first motion to its drop or leave.
struct FileDrag {
  bool active = false;
  bool entered = false;  // "enter" has been sent with the paths
  bool dropping = false;
  int x = 0, y = 0;  // the pointer's last position over the web view
  guint leave_source = 0;
};

// Test mode's progress (see WindowConfig::snapshot_file).
struct TestRun {
  double shown_ms = -1;
  double loaded_ms = -1;
  bool probing = false;
  bool opened = false;  // the page of WindowConfig::snapshot_open has been asked for
  gint64 deadline_us = 0;
  bool scripted = false;                    // WindowConfig::snapshot_script has been started
  bool script_done = false;                 // ... and has ended
  std::string script_result;                // the text it resolved with
  std::optional<std::string> script_error;  // or why it failed
};

// A call that the page posted before the dispatcher was there (while the setup step ran).
struct WaitingCall {
  uint64_t generation;
  front_door::PageOrigin origin;
  WindowCall call;
};

}  // namespace sokara::shell::gtk

namespace sokara::shell {

// The window with everything that lives as long as it: owned by `Window`, used by the GTK callbacks.
struct Window::Impl {
  Impl(AppHandle& a, WindowConfig c) : app(a), config(std::move(c)) {}
  ~Impl() {
    if (context) g_object_unref(context);
  }
  AppHandle& app;
  const WindowConfig config;
  Dispatcher* dispatcher = nullptr;  // set by run_window; calls posted before it wait in `waiting`
  front_door::ServiceHost* services = nullptr;
  std::vector<gtk::WaitingCall> waiting;
  std::shared_ptr<gtk::Page> page = std::make_shared<gtk::Page>();
  WebKitWebContext* context = nullptr;
  GtkWidget* window = nullptr;
  gtk::FileDrag drag;
  gtk::TestRun test;
  Status outcome;  // what run_window returns once the loop ends
};

}  // namespace sokara::shell

namespace sokara::shell::gtk {

using Host = Window::Impl;

// Runs `fn` on the main thread from the event loop, whichever thread calls.
void run_on_main(std::function<void()> fn);

// Calls window.__sokara_ipc.event(name, payload) in the page with both as arguments; a page without the call
// layer ignores it.
void deliver_event(const Page& page, const std::string& name, const std::string& payload_json);

// Registers the "sokara" (embedded front end) and "asset" (files on disk) schemes on the context, both secure and
// CORS-enabled; requests are answered from the blocking pool.
void register_schemes(WebKitWebContext* context, Host& host);

// Takes file drags from other programs on the web view and reports them to the page as "sokara://drag-drop".
void connect_file_drops(WebKitWebView* view, Host& host);

// The page's origin as the permission check sees it: our own scheme's pages are local, anything else remote.
front_door::PageOrigin page_origin(const char* page_uri);

// Test mode: milestones, the readiness probe after the page loaded, the snapshot and the closing of the window.
void connect_test_run(GtkWidget* window, WebKitWebView* view, Host& host);

// The window's native dialogs (window.h `window_dialogs`).
std::shared_ptr<shell_services::Dialogs> host_dialogs(Host& host);

}  // namespace sokara::shell::gtk

// The window "main" on WebKitGTK: the window and its web view, the command channel, events, links and downloads,
// and the window module's entry point.
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "app_config/window_icon.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/paths.h"
#include "shell/downloads.h"
#include "shell/host_gtk_internal.h"
#include "shell/navigation.h"
#include "shell/window_module.h"

namespace sokara::shell::gtk {

namespace {

namespace fs = std::filesystem;

// The name under which the page's call layer finds the channel: window.webkit.messageHandlers.sokara.
constexpr const char* kChannelName = "sokara";

// Replies and events reach the page as arguments of these fixed bodies, never as script text. GVariant carries
// no booleans into the page, so `ok` travels as 1 or 0.
constexpr const char* kResolveBody = "window.__sokara_ipc.resolve(id, ok === 1, text, code)";
// The guard drops an event that arrives while the page has no call layer, such as before its
// scripts have run. The resolve body needs no guard, because a reply goes only to the page load
// whose call layer sent the call.
constexpr const char* kEventBody = "if (window.__sokara_ipc) window.__sokara_ipc.event(name, payload)";

// GVariant strings must be UTF-8; a reply or event text is, unless a system text slipped through.
std::string valid_utf8(const std::string& text) {
  // Valid text is passed on unchanged; otherwise each undecodable byte is replaced by U+FFFD, so a
  // damaged message still reaches the page in readable form.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  g_autofree char* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  // The return copies the repaired text into a std::string before g_autofree releases the buffer.
  return fixed;
}

// Starts the body in the page and does not wait: with no callback given, its result and any
// exception it throws are ignored. The -1 says that the body ends at its NUL.
void call_page(WebKitWebView* view, const char* body, GVariant* arguments) {
  webkit_web_view_call_async_javascript_function(view, body, -1, arguments, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

// Must run on the main thread. A reply is dropped when the window is gone or when another page has
// loaded since the call: a call made in generation 3 whose reply comes after a reload finds
// generation 4 and stops here. Without that test, an old reply could settle a new page's call that
// happens to use the same id.
void resolve_call(const Page& page, uint64_t generation, int64_t id, const Reply& reply) {
  if (!page.view || page.generation != generation) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // The id travels as a double, the page's own number type, which holds whole numbers exactly up
  // to 2^53.
  g_variant_dict_insert(&args, "id", "d", static_cast<double>(id));
  g_variant_dict_insert(&args, "ok", "i", reply.resolved ? 1 : 0);
  g_variant_dict_insert(&args, "text", "s", valid_utf8(reply.text).c_str());
  g_variant_dict_insert(&args, "code", "s", reply.code.c_str());
  call_page(page.view, kResolveBody, g_variant_dict_end(&args));
}

// Requires `call.id` to be set and `host.dispatcher` to be non-null, since both are dereferenced;
// on_script_message checks the id before it routes or queues a call. The reply callback captures
// the page, the generation and the id but not the host, so answering needs nothing from the host
// record.
void route(Host& host, uint64_t generation, front_door::PageOrigin origin, const WindowCall& call) {
  auto page = host.page;
  int64_t id = *call.id;
  route_window_call(host.config.window.label, std::move(origin), call, {*host.dispatcher, host.services},
                    [page, generation, id](const Reply& reply) {
                      // The reply is copied into the task because the reference may not outlive
                      // this callback, and the hop keeps the WebKit call on the main thread
                      // whichever thread answers.
                      run_on_main([page, generation, id, reply] { resolve_call(*page, generation, id, reply); });
                    });
}

// One message of the page's call layer: read it, route it, and answer on the main thread when the reply comes.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  auto page = host.page;
  // on_window_destroy clears the view, so a message that is still delivered afterwards is ignored.
  if (!page->view) return;
  // A page of another origin is answered with the permission check's refusal; nothing of it runs.
  front_door::PageOrigin origin = page_origin(webkit_web_view_get_uri(page->view));
  // This only logs. The call goes on with its origin attached, so the page still receives an
  // answer instead of waiting forever.
  if (!origin.local) log_line(kLogTag, "Từ chối lời gọi lệnh từ trang không thuộc ứng dụng");
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Without a JSON text there is no id to answer to, so the message can only be logged and
  // dropped.
  if (!jsc_value_is_string(value)) {
    log_line(kLogTag, "Bỏ qua lời gọi lệnh không phải văn bản JSON");
    return;
  }
  g_autofree char* text = jsc_value_to_string(value);
  WindowCall call = read_window_call(text, host.dispatcher);
  // The id is what ties a reply to its call; without one no answer could be addressed, and route
  // would dereference an empty value.
  if (!call.id) {
    log_line(kLogTag, "Bỏ qua lời gọi lệnh không có mã (id) hợp lệ");
    return;
  }
  // Until run_host sets the dispatcher, calls are kept in arrival order. Each keeps the generation
  // and origin it had on arrival, so a reload before the queue is drained still makes its reply
  // stale.
  if (!host.dispatcher) {
    host.waiting.push_back({page->generation, std::move(origin), std::move(call)});
    return;
  }
  route(host, page->generation, std::move(origin), call);
}

// The count rises when a new document replaces the old one, not when loading starts: until the
// commit the old page is still there and may receive its replies.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) ++static_cast<Host*>(data)->page->generation;
}

// The reload commits a new document, which raises the generation, so replies to calls of the
// crashed page are discarded.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  log_line(kLogTag, "Tiến trình hiển thị trang đã dừng bất thường; đang tải lại trang");
  webkit_web_view_reload(view);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // FALSE leaves the decision to WebKit's default handling; the TRUE at the end says that this
  // handler has already used or ignored the decision.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit shows or downloads as usual
  auto& host = *static_cast<Host*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A link that asks for a new window is judged by the same function as an ordinary navigation,
  // with its kind and whether a user gesture caused it.
  NavigationRequest request{
      .uri = uri ? uri : "",
      .kind =
          type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::new_window : NavigationKind::navigate,
      .user_initiated = webkit_navigation_action_is_user_gesture(action) != FALSE,
  };
  switch (decide_navigation(request, kAppOrigin)) {
    case NavigationVerdict::allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::open_externally:
      // The view stays on its current page while the address goes to the desktop's handler. A
      // failure to open it is only logged.
      webkit_policy_decision_ignore(decision);
      if (auto opened = host.config.opener->open(std::string(request.uri)); !opened) log_line(kLogTag, opened.error());
      break;
    case NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      log_line(kLogTag, "Chặn điều hướng ra ngoài ứng dụng: " + std::string(request.uri));
      break;
  }
  return TRUE;
}

// Chooses where a download goes, without asking the user: the suggested name is first made into a
// safe file name, then into a path not yet taken in the download folder. A missing suggestion is
// passed on as an empty name.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  fs::path dir = resolve_download_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path target = unique_download_path(dir, safe_download_name(suggested ? suggested : ""));
  // WebKit takes the destination as a URI. The conversion yields null for a path that is not
  // absolute, for instance, and the download is then cancelled because it has no destination.
  g_autofree char* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // A file that appears under the chosen name meanwhile fails the download instead of being overwritten.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  return TRUE;
}

void on_download_finished(WebKitDownload* download, gpointer) {
  if (const char* uri = webkit_download_get_destination(download)) {
    g_autofree char* path = g_filename_from_uri(uri, nullptr, nullptr);
    if (path) log_line(kLogTag, std::string("Đã tải xuống: ") + path);
  }
}

void on_download_failed(WebKitDownload*, GError* error, gpointer) {
  log_line(kLogTag, std::string("Tải xuống thất bại: ") + (error ? error->message : ""));
}

// The handlers are attached per download as it starts, before WebKit asks for its destination.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

// Clearing the view first makes replies and events still queued for the main thread do nothing, as
// each tests it before use. Quitting the loop then lets run_host or show_failure return.
void on_window_destroy(GtkWidget*, gpointer data) {
  static_cast<Host*>(data)->page->view = nullptr;
  gtk_main_quit();
}

// Everything the web view keeps lies under `webview` in the profile folder, with its cache in a
// subfolder.
WebKitWebContext* make_context(Host& host) {
  fs::path profile = host.config.profile_dir / "webview";
  fs::path cache = profile / "cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", profile.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  fs::path cookies = profile / "cookies.sqlite";
  // The cookie manager keeps cookies only in memory unless it is given a file, so sign-ins and
  // similar state would otherwise end with the process.
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // The schemes must be known to the context before a view loads the entry page, whose address
  // uses one of them.
  register_schemes(context, host);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &host);
  return context;
}

// When an end-to-end run moved the process's clock (core/clock.h), the page's `Date` reads the same moved time, so
// the page and the back end agree on "today"; otherwise the page keeps its own clock.
void add_moved_clock(WebKitUserContentManager* content) {
  // The shift is in milliseconds, the unit of the page's `Date`: a clock moved one day ahead gives
  // 86400000. A zero shift injects nothing.
  const auto shift = std::chrono::duration_cast<std::chrono::milliseconds>(process_clock_shift()).count();
  if (shift == 0) return;
  // Only the current time is moved: `new Date()` and `Date.now()` add the shift, while `new
  // Date(0)` still means the epoch. Calling `Date()` without `new` returns a string, as the
  // language requires, and sharing the prototype keeps `instanceof Date` true for every date.
  const std::string source = "(() => {const shift = " + std::to_string(shift) +
                             ";const Real = Date;const now = () => Real.now() + shift;"
                             "function Moved(...a) {if (!new.target) return new Real(now()).toString();"
                             "return a.length === 0 ? new Real(now()) : new Real(...a);}"
                             "Moved.prototype = Real.prototype;Moved.now = now;Moved.parse = Real.parse;"
                             "Moved.UTC = Real.UTC;globalThis.Date = Moved;})();";
  // Injection at document start puts the replacement in place before any script of the page can
  // read the time; only the top frame gets it.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

WebKitWebView* make_view(WebKitWebContext* context, Host& host) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The signal is connected before the handler is registered, so no message can arrive without a
  // receiver.
  g_signal_connect(content, (std::string("script-message-received::") + kChannelName).c_str(),
                   G_CALLBACK(on_script_message), &host);
  webkit_user_content_manager_register_script_message_handler(content, kChannelName);
  add_moved_clock(content);

  // Zoom is never bound to a key or the wheel here, and WebKitGTK binds none itself, so the page keeps 100 %.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "user-content-manager", content, nullptr));
  // The view holds its own references to the settings and the content manager, so the local ones
  // are given up here.
  g_object_unref(settings);
  g_object_unref(content);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &host);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &host);
  if (host.config.window.drag_drop_enabled) connect_file_drops(view, host);
  return view;
}

// The configuration's icon, on this window and as the default of any other window the toolkit opens.
void set_icon(GtkWindow* window) {
  // Four bytes per pixel, 8 bits each for red, green, blue and alpha, make a row kSize * 4 bytes
  // long. The array must outlive the image, which does not copy it.
  const auto& rgba = app_config::window_icon_rgba();
  constexpr int kSize = app_config::kWindowIconSize;
  // The pixels are a static of the configuration, so the image only borrows them.
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize, kSize * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

GtkWidget* make_window(const app_config::WindowSettings& settings) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* w = GTK_WINDOW(window);
  // The title is copied into a std::string to get a terminating NUL; GTK keeps its own copy, so
  // the temporary may go.
  gtk_window_set_title(w, std::string(settings.title).c_str());
  gtk_window_set_default_size(w, static_cast<int>(settings.width), static_cast<int>(settings.height));
  GdkGeometry limits{};
  limits.min_width = static_cast<int>(settings.min_width);
  limits.min_height = static_cast<int>(settings.min_height);
  // Only the minimum size is declared valid by the flag, so the zeroed remaining fields of the
  // geometry have no effect.
  gtk_window_set_geometry_hints(w, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(w, settings.resizable);
  gtk_window_set_decorated(w, settings.decorations);
  gtk_window_set_deletable(w, settings.closable);
  if (settings.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  gtk_window_set_accept_focus(w, TRUE);
  gtk_window_set_focus_on_map(w, settings.focus);
  if (settings.fullscreen) gtk_window_fullscreen(w);
  set_icon(w);
  return window;
}

}  // namespace

// A view that has no address yet gives null, which is classified as an empty address.
front_door::PageOrigin page_origin(const char* page_uri) {
  return front_door::classify_origin(page_uri ? page_uri : "", kAppOrigin, {kAppScheme, kAssetScheme});
}

// Callable from any thread. The function moves to the heap and runs once on the main loop; tasks
// of equal priority run in the order they were added, so events keep their order.
void run_on_main(std::function<void()> fn) {
  // Always through an idle source: even before the loop runs, GTK is only ever touched by the main thread.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        // Removing the source after one run also triggers the destroy notification, which deletes
        // the heap copy.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Unlike a reply, an event belongs to no particular page load, so it goes to whichever page is
// showing. The payload is passed as JSON text, not as a built object.
void deliver_event(const Page& page, const std::string& name, const std::string& payload_json) {
  if (!page.view) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "name", "s", valid_utf8(name).c_str());
  g_variant_dict_insert(&args, "payload", "s", valid_utf8(payload_json).c_str());
  call_page(page.view, kEventBody, g_variant_dict_end(&args));
}

namespace {

Result<Host*> open_host(AppHandle& app, WindowConfig config) {
  if (!config.frontend || !config.opener)
    return Err::failed("Cấu hình cửa sổ thiếu giao diện nhúng hoặc trình mở liên kết");
  // The program name is set before GTK starts, because GTK derives the window's class from it, by
  // which desktops match windows to applications.
  g_set_prgname("sokara");
  g_set_application_name("Sokara");
  // The checking form returns false when there is no display, where gtk_init would end the
  // process, so the caller can report the error.
  if (!gtk_init_check(nullptr, nullptr)) return Err::failed("Không mở được màn hình để hiển thị cửa sổ");

  // The host lives on the heap because the signal handlers below keep its address; it must not
  // move while the window exists.
  auto window = std::make_unique<Host>(app, std::move(config));
  Host& host = *window;
  host.context = make_context(host);
  WebKitWebView* view = make_view(host.context, host);
  // The view is stored before loading starts, since the message handler ignores everything while
  // it is null.
  host.page->view = view;
  host.window = make_window(host.config.window);
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(view));
  g_signal_connect(host.window, "destroy", G_CALLBACK(on_window_destroy), &host);
  if (host.config.snapshot_file) connect_test_run(host.window, view, host);

  // The web view's processes start now; what they ask of us waits for the event loop.
  std::string entry = std::string(kAppOrigin) + "/" + std::string(host.config.window.url);
  webkit_web_view_load_uri(view, entry.c_str());
  if (host.config.window.visible) {
    gtk_widget_show_all(host.window);
    if (host.config.window.focus) gtk_window_present(GTK_WINDOW(host.window));
  }
  // Ownership passes to the caller, who must hand the pointer back through the module's `close`.
  return window.release();
}

void close_host(Host* host) { delete host; }

// Each character is looked at once, so an inserted entity is never escaped again: `a<b & c`
// becomes `a&lt;b &amp; c`.
std::string escaped_html(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The page that says why the program cannot start: fixed markup, no script, in place of the front end's frame (whose
// marker the test mode reads, here with the state "failed").
void show_failure(Host& host, const std::string& text) {
  auto page = host.page;
  // If the window has already been closed, nothing would quit the loop below, so the text is not
  // shown and the call returns at once.
  if (!page->view) return;
  const std::string html =
      "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\"><title>Sokara</title><style>"
      "body{font-family:system-ui,sans-serif;margin:0;background:#f5f6f8;color:#1f2329}"
      "main{max-width:720px;margin:12vh auto;padding:32px;background:#fff;border-radius:12px;"
      "box-shadow:0 2px 12px rgba(0,0,0,.08)}h1{font-size:22px;color:#c0392b;margin-top:0}"
      "p{line-height:1.6;white-space:pre-wrap;word-break:break-word}</style></head><body>"
      "<main data-testid=\"app-frame\" data-state=\"failed\"><h1>Sokara không khởi động được</h1><p>" +
      escaped_html(valid_utf8(text)) +
      "</p><p>Hãy đóng cửa sổ này, khắc phục lỗi trên rồi mở lại Sokara.</p></main></body></html>";
  // The base address gives the failure page the application's own origin.
  const std::string base = std::string(kAppOrigin) + "/";
  webkit_web_view_load_html(page->view, html.c_str(), base.c_str());
  gtk_main();
}

// The dispatcher is set before the queue is drained, since route dereferences it; the waiting
// calls then run in arrival order, ahead of messages the main loop has yet to deliver.
Status run_host(Host& host, Dispatcher& dispatcher, front_door::ServiceHost* services) {
  host.dispatcher = &dispatcher;
  host.services = services;
  for (auto& waiting : host.waiting) route(host, waiting.generation, std::move(waiting.origin), waiting.call);
  host.waiting.clear();

  auto page = host.page;
  // Events may be published on any thread, so the listener copies name and payload and posts them
  // to the main thread. It holds the page and not the host, so a task left over after closing
  // finds a null view and does nothing.
  uint64_t listener = host.app.events.subscribe([page](const std::string& name, const std::string& payload) {
    run_on_main([page, name, payload] { deliver_event(*page, name, payload); });
  });
  // When the window was closed before this point, its quit has already happened and the loop would
  // never end, so it is skipped.
  if (page->view) gtk_main();
  host.app.events.unsubscribe(listener);
  return host.outcome;
}

}  // namespace

}  // namespace sokara::shell::gtk

// C linkage keeps the symbol name unmangled, so the loader's dlsym finds it under
// kWindowModuleEntry.
extern "C" const sokara::shell::WindowModule* sokara_window_module() {
  namespace gtk = sokara::shell::gtk;
  // The table is static because the loader keeps the pointer for the life of the process. It
  // compares `version` with its own SOKARA_VERSION before calling any of the functions.
  static const sokara::shell::WindowModule module{.version = SOKARA_VERSION,
                                                  .open = gtk::open_host,
                                                  .close = gtk::close_host,
                                                  .dialogs = gtk::host_dialogs,
                                                  .run = gtk::run_host,
                                                  .show_failure = gtk::show_failure};
  return &module;
}

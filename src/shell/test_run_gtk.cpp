// Test mode of the window (WindowConfig::snapshot_file): when the front end's frame has settled (the layout after
// the connectivity check answered online, or the network gate after it answered offline; with a page to open, that
// page showing the awaited text; or the page of a start-up failure, "failed") and the test's script, if any, has run in
// the page, save a PNG of the web view, print the timings (and the window icon's size, and what the script resolved
// with) as one JSON line on standard output and close.
#include <cairo.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/fs.h"
#include "core/json.h"
#include "shell/host_gtk_internal.h"

namespace sokara::shell::gtk {

namespace {

constexpr guint kProbeIntervalMs = 25;
constexpr gint64 kReadyLimitUs = 20 * G_USEC_PER_SEC;

// The frame marks its root with the network status: "checking", then "online" (the layout) or "offline" (the gate);
// while a page chunk loads, the page area shows its loading panel.
// With the layout, it also measures the top bar: how far its farthest visible control reaches past the bar's own box
// (0 when everything fits) and its width. Its arguments: `open`, the label (text, title or accessible name) of a
// button to press once the layout is there ("" for none), and `until`, a text the frame must show ("" for none);
// both travel as arguments, never inside the script.
constexpr const char* kReadyProbe =
    "const e = document.querySelector('[data-testid=\"app-frame\"]');"
    " const bar = document.querySelector('.topbar'); let topbar = null;"
    " if (bar) { const b = bar.getBoundingClientRect(); let over = 0;"
    "   for (const c of bar.querySelectorAll('button, input')) { if (!c.getClientRects().length) continue;"
    "     const r = c.getBoundingClientRect(); over = Math.max(over, r.right - b.right, r.bottom - b.bottom); }"
    "   topbar = {overflow: Math.round(over), width: Math.round(b.width)}; }"
    " let opened = false;"
    " if (e && open && e.dataset.state === 'online') {"
    "   const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === open"
    "     || x.title === open || x.getAttribute('aria-label') === open);"
    "   if (b) { b.click(); opened = true; } }"
    " return e ? JSON.stringify({state: e.dataset.state || '', text: e.innerText,"
    " loading: !!document.querySelector('.page-loading'), topbar, opened,"
    " shown: !until || e.innerText.includes(until)}) : '';";

// Milliseconds since the process started, from its start time in /proc (clock ticks after boot).
double ms_since_process_start() {
  std::ifstream in("/proc/self/stat");
  std::stringstream text;
  text << in.rdbuf();
  std::string stat = text.str();
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  double start_s = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - start_s) * 1000.0;
}

struct Snapshot {
  Host* host;
  Json page;  // {state, text} as the probe read them
  double ready_ms;
};

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The size of the icon the window carries, or null.
Json icon_size(GtkWidget* window) {
  GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(window));
  if (!icon) return nullptr;
  return Json{{"width", gdk_pixbuf_get_width(icon)}, {"height", gdk_pixbuf_get_height(icon)}};
}

void finish_run(Host& host, const Json& page, double ready_ms, Status saved) {
  Json line{{"page", page},
            {"icon", icon_size(host.window)},
            {"shown_ms", host.test.shown_ms},
            {"loaded_ms", host.test.loaded_ms},
            {"ready_ms", ready_ms},
            {"snapshot", saved ? host.config.snapshot_file->string() : ""}};
  if (host.test.scripted) {
    line["script"] = host.test.script_result;
    if (host.test.script_error) line["script_error"] = *host.test.script_error;
  }
  std::string out = write_json(line) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  const std::string& open = host.config.snapshot_open;
  if (!saved) {
    host.outcome = Err::failed("Không lưu được ảnh chụp cửa sổ: " + saved.error());
  } else if (page.value("state", "") != "online") {
    host.outcome = Err::failed("Khung ứng dụng không vào trạng thái trực tuyến: " + write_json(page));
  } else if (!open.empty() && !host.test.opened) {
    host.outcome = Err::failed("Không tìm thấy nút \"" + open + "\" để mở trang");
  } else if (!page.value("shown", true)) {
    host.outcome = Err::failed("Trang không hiện \"" + host.config.snapshot_until + "\" trong thời hạn chờ");
  } else if (host.test.script_error) {
    host.outcome = Err::failed("Kịch bản thử trong trang thất bại: " + *host.test.script_error);
  }
  gtk_widget_destroy(host.window);
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Snapshot> snap(static_cast<Snapshot*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  Status saved;
  if (!surface) {
    saved = Err::failed(error ? error->message : "không có ảnh");
    g_clear_error(&error);
  } else {
    std::string png;
    cairo_surface_write_to_png_stream(surface, append_png, &png);
    cairo_surface_destroy(surface);
    saved = write_file_atomic(*snap->host->config.snapshot_file, png);
  }
  finish_run(*snap->host, snap->page, snap->ready_ms, saved);
}

void probe(Host& host);

// The end of the test's script: what it resolved with, or why it failed; then the page is read once more.
void on_script(GObject* source, GAsyncResult* result, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
      g_autofree char* text = jsc_value_to_string(value);
      host.test.script_result = text ? text : "";
    }
    g_object_unref(value);
  } else {
    host.test.script_error = error && error->message ? error->message : "không rõ lỗi";
    g_clear_error(&error);
  }
  host.test.script_done = true;
  if (host.page->view) probe(host);
}

void on_probe(GObject* source, GAsyncResult* result, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (!host.page->view) return;
  Json page = Json::object();
  if (JSCValue* value =
          webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    g_autofree char* text = jsc_value_to_string(value);
    g_object_unref(value);
    Json parsed;
    if (parse_json(text, parsed) && parsed.is_object()) page = parsed;
  }
  std::string state = page.value("state", "");
  if (page.value("opened", false)) host.test.opened = true;
  const bool page_asked = host.config.snapshot_open.empty() || (host.test.opened && !page.value("opened", false));
  bool settled = (state == "online" && !page.value("loading", false) && page_asked && page.value("shown", true)) ||
                 state == "offline" || state == "failed";
  // A settled page first runs the test's script, once; the snapshot waits for its end.
  if (settled && state == "online" && !host.config.snapshot_script.empty() && !host.test.script_done) {
    if (!host.test.scripted) {
      host.test.scripted = true;
      webkit_web_view_call_async_javascript_function(host.page->view, host.config.snapshot_script.c_str(), -1, nullptr,
                                                     nullptr, nullptr, nullptr, on_script, &host);
    }
    return;
  }
  if (!settled && g_get_monotonic_time() < host.test.deadline_us) {
    g_timeout_add(
        kProbeIntervalMs,
        [](gpointer h) -> gboolean {
          probe(*static_cast<Host*>(h));
          return G_SOURCE_REMOVE;
        },
        &host);
    return;
  }
  auto* snap = new Snapshot{&host, page, ms_since_process_start()};
  webkit_web_view_get_snapshot(host.page->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               on_snapshot, snap);
}

void probe(Host& host) {
  if (!host.page->view) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "open", "s", host.test.opened ? "" : host.config.snapshot_open.c_str());
  g_variant_dict_insert(&args, "until", "s", host.config.snapshot_until.c_str());
  webkit_web_view_call_async_javascript_function(host.page->view, kReadyProbe, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, nullptr, on_probe, &host);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (host.test.shown_ms < 0) host.test.shown_ms = ms_since_process_start();
  return FALSE;
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (event != WEBKIT_LOAD_FINISHED || host.test.probing) return;
  host.test.loaded_ms = ms_since_process_start();
  host.test.probing = true;
  probe(host);
}

}  // namespace

void connect_test_run(GtkWidget* window, WebKitWebView* view, Host& host) {
  host.test.deadline_us = g_get_monotonic_time() + kReadyLimitUs;
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), &host);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &host);
}

}  // namespace sokara::shell::gtk

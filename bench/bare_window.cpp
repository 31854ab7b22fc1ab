// A bare WebKitGTK window, the yardstick of bench/window_start.sh: a GTK window of the application's size holding one
// web view that loads the same built front end (the folder given, e.g. frontend/dist) through a URI scheme of its own
// that reads each file as it is asked for, with no back end, no database, no embedded table, no policy and no
// answer to any call the page makes. It prints, as the application's window test mode does, one JSON line with the
// milliseconds from the process's start until the window was shown and until the entry page had loaded, then closes.
//
//   bare_window DIST_FOLDER
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kScheme = "bare";

std::filesystem::path g_root;
double g_shown_ms = -1;

// Milliseconds since the process started, from its start time in /proc, as the window's test mode counts them.
double ms_since_process_start() {
  std::ifstream in("/proc/self/stat");
  std::stringstream text;
  text << in.rdbuf();
  const std::string stat = text.str();
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const double start_s = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - start_s) * 1000.0;
}

const char* content_type(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html";
  if (ext == ".js" || ext == ".mjs") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".ttf") return "font/ttf";
  return "application/octet-stream";
}

// Every path is a file of the folder; "/" and a path that names none is the entry page, as a single-page app's.
void on_request(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  std::filesystem::path file = g_root / std::filesystem::path(path).relative_path();
  std::error_code ec;
  if (path.empty() || path == "/" || !std::filesystem::is_regular_file(file, ec)) file = g_root / "index.html";
  gchar* bytes = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file.c_str(), &bytes, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type(file));
  g_object_unref(stream);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  if (g_shown_ms < 0) g_shown_ms = ms_since_process_start();
  return FALSE;
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const double loaded_ms = ms_since_process_start();
  std::printf("{\"shown_ms\":%.1f,\"loaded_ms\":%.1f,\"ready_ms\":%.1f}\n", g_shown_ms, loaded_ms, loaded_ms);
  std::fflush(stdout);
  gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_window DIST_FOLDER\n");
    return 2;
  }
  g_root = argv[1];
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), window);
  webkit_web_view_load_uri(view, "bare://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

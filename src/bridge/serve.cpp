// The bridge as the process's front door: the address line on standard output, then serving until a stop signal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "app_config/frontend_request.h"
#include "bridge/bridge.h"
#include "core/app_handle.h"
#include "core/log.h"

namespace sokara::bridge {

namespace {

// A signal handler may only write to a descriptor; this is the one it writes to.
volatile sig_atomic_t g_stop_pipe_write = -1;

extern "C" void on_stop_signal(int) {
  int saved = errno;
  if (g_stop_pipe_write >= 0) {
    char byte = 1;
    [[maybe_unused]] auto n = write(g_stop_pipe_write, &byte, 1);
  }
  errno = saved;
}

// Catches SIGINT and SIGTERM on any thread of the process from construction on, so that a signal sent as soon as
// the address line is read is never lost; the default actions come back on destruction.
class StopSignal {
 public:
  StopSignal() {
    if (pipe2(fds_, O_CLOEXEC) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    g_stop_pipe_write = fds_[1];
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  }
  ~StopSignal() {
    if (fds_[0] < 0) return;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    g_stop_pipe_write = -1;
    close(fds_[0]);
    close(fds_[1]);
  }
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool ready() const { return fds_[0] >= 0; }
  // Blocks until one of the signals has arrived.
  void wait() {
    char byte;
    while (read(fds_[0], &byte, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  int fds_[2];
};

// The embedded front end with its policy header, as the window serves it; a build without it keeps the placeholder.
StaticSite embedded_site() {
  if (app_config::embedded_frontend().assets.empty()) return {};
  return [](const std::string& path) {
    // Same-origin requests: no origin to take off, and no Access-Control-Allow-Origin to send.
    app_config::HttpResponse r = app_config::handle_frontend_request(app_config::embedded_frontend(), path, "");
    PageResponse page{.status = r.status, .content_type = {}, .body = std::move(r.body), .headers = {}};
    for (auto& [name, value] : r.headers) {
      if (name == "Content-Type") {
        page.content_type = value;
      } else {
        page.headers.emplace_back(name, value);
      }
    }
    return page;
  };
}

}  // namespace

Status serve(AppHandle& app, Dispatcher& dispatcher, front_door::ServiceHost* services, int port, StaticSite site) {
  StopSignal stop_signal;
  if (!stop_signal.ready()) return Err::failed("Không tạo được kênh nhận tín hiệu dừng");
  if (!site) site = embedded_site();
  BridgeOptions options;
  options.port = port;
  options.site = std::move(site);
  options.services = services;
  Bridge bridge(dispatcher, app.events, std::move(options));
  if (auto started = bridge.start(); !started) return started;

  // The token is a secret: it goes to standard output for the one who started us, never into the log.
  std::string line = bridge.address() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  log_line("bridge", "Cầu nối cục bộ đang chạy trên cổng " + std::to_string(bridge.port()) + "; Ctrl+C để dừng.");

  stop_signal.wait();
  log_line("bridge", "Đang dừng cầu nối cục bộ.");
  bridge.stop();
  return Status::Ok();
}

}  // namespace sokara::bridge

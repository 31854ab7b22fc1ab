// The bridge as the process's front door: the address line on standard output, then serving until a stop signal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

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

// Blocks until SIGINT or SIGTERM arrives on any thread of the process.
Status wait_for_stop_signal() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Err{"Không tạo được kênh tín hiệu dừng"};
  g_stop_pipe_write = fds[1];
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  char byte;
  while (read(fds[0], &byte, 1) < 0 && errno == EINTR) {
  }

  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  g_stop_pipe_write = -1;
  close(fds[0]);
  close(fds[1]);
  return Status::Ok();
}

}  // namespace

Status serve(AppHandle& app, Dispatcher& dispatcher, int port, StaticSite site) {
  Bridge bridge(dispatcher, app.events, {.port = port, .site = std::move(site)});
  if (auto started = bridge.start(); !started) return started;

  // The token is a secret: it goes to standard output for the one who started us, never into the log.
  std::string line = bridge.address() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  log_line("bridge", "Cầu nối cục bộ đang chạy trên cổng " + std::to_string(bridge.port()) + "; Ctrl+C để dừng.");

  auto waited = wait_for_stop_signal();
  log_line("bridge", "Đang dừng cầu nối cục bộ.");
  bridge.stop();
  return waited;
}

}  // namespace sokara::bridge

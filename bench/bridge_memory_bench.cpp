// The loopback bridge's memory around large bodies it refuses, against a real `sokara --serve`: many clients at
// once send bodies the bridge will not take (a chunked body past the size limit, dropped mid-way; a body within the
// limit that the call layer refuses after reading it), and the server's resident memory is read before, at its
// peak, and a moment after the last refusal. A server that gives back what the refusals took ends near where it
// began.
// Usage: bridge_memory_bench [clients] [rounds]   (defaults 48 3). $SOKARA_BENCH_BINARY names another executable to
// measure (an older build, for a comparison).
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "loopback_clients.h"
#include "serve_process.h"

namespace {

namespace fs = std::filesystem;
using sokara::testing::ServeProcess;
using namespace sokara::bench;

// Sends everything, as far as the peer takes it; false once it has closed.
bool send_all(int fd, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the peer closes or `limit` passes.
void drain(int fd, std::chrono::milliseconds limit) {
  timeval tv{.tv_sec = static_cast<time_t>(limit.count() / 1000),
             .tv_usec = static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[65536];
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

// A chunked body of 1 MiB chunks sent until the bridge drops the connection (past its 48 MiB limit).
void chunked_past_the_limit(int port, const std::string& token) {
  int fd = connect_to(port);
  if (fd < 0) return;
  std::string head = "POST /__ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nX-Sokara-Token: " + token +
                     "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string chunk = "100000\r\n" + std::string(1 << 20, ' ') + "\r\n";
  if (send_all(fd, head)) {
    for (int i = 0; i < 56 && send_all(fd, chunk); ++i) {
    }
  }
  drain(fd, std::chrono::seconds(5));
  ::close(fd);
}

// A call of 15 MiB whose arguments are one long list of numbers: read whole, parsed, then refused.
void refused_after_reading(int port, const std::string& token) {
  int fd = connect_to(port);
  if (fd < 0) return;
  std::string body = R"({"cmd":"khong_co_lenh_nay","args":{"x":[)";
  body.reserve(15u << 20);
  while (body.size() < (15u << 20) - 8) body += "1,";
  body += "1]}}";
  if (send_all(fd, invoke_request(port, token, body))) drain(fd, std::chrono::seconds(20));
  ::close(fd);
}

struct Kind {
  const char* name;
  void (*send)(int, const std::string&);
};

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 48;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (clients < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: bridge_memory_bench [clients] [rounds]\n");
    return 2;
  }
  fs::path root = fs::temp_directory_path() / ("sokara-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  int rc = 0;
  {
    auto p = ServeProcess::start(measured_binary(), root / "serve", std::chrono::seconds(30), true);
    if (!p.ok()) {
      std::printf("start failed: %s\n", p.error().c_str());
      fs::remove_all(root);
      return 1;
    }
    const ServeProcess& serve = **p;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long start_kb = footprint(serve.pid()).rss_kb;
    std::printf("server resident at start: %ld kB\n", start_kb);
    for (Kind kind : {Kind{"chunked bodies past the 48 MiB limit", &chunked_past_the_limit},
                      Kind{"15 MiB calls refused after reading", &refused_after_reading}}) {
      for (int round = 0; round < rounds; ++round) {
        std::vector<std::thread> senders;
        for (int i = 0; i < clients; ++i) {
          senders.emplace_back([&] { kind.send(serve.port(), serve.token()); });
        }
        for (auto& t : senders) t.join();
      }
      std::this_thread::sleep_for(std::chrono::seconds(2));
      std::printf("%s (%d clients at once, %d rounds): peak so far %ld kB; resident 2 s after %ld kB (%.2f x start)\n",
                  kind.name, clients, rounds, footprint(serve.pid()).peak_kb, footprint(serve.pid()).rss_kb,
                  static_cast<double>(footprint(serve.pid()).rss_kb) / static_cast<double>(start_kb));
    }
  }
  fs::remove_all(root);
  return rc;
}

// The real executable's bridge against a hostile local process: bodies it never asked for, a crowd of connections
// without the token, and a desktop's limit of open files while hundreds of calls wait on a silent service.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "loopback_socket.h"
#include "serve_process.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"
#include "support/temp_dir.h"

namespace sokara::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Everything that arrives on `fd` until `part` has come, the peer closed, or `limit` passed.
std::string read_until(int fd, std::string_view part, std::chrono::milliseconds limit) {
  std::string got;
  const auto deadline = Clock::now() + limit;
  while (got.find(part) == std::string::npos && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[8192];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

std::string call_request(const ServeProcess& p, const std::string& body) {
  return "POST /__ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
         "\r\nX-Sokara-Token: " + p.token() +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

class ServeHostile : public ::testing::Test {
 protected:
  void start(const ServeOptions& options = {}) {
    auto started = ServeProcess::start(SOKARA_BINARY, home.path() / "home", 30s, options);
    ASSERT_OK(started);
    sokara = std::move(started.value());
  }

  TempDir home;
  std::unique_ptr<ServeProcess> sokara;
};

TEST_F(ServeHostile, BodiesOnPageRequestsAreNeverBuffered) {
  start({.quiet = true, .open_files = {}, .environment = {}});
  const long before = resident_kb(sokara->pid());
  const std::string head =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(sokara->port()) + "\r\nContent-Length: 16777216\r\n\r\n";
  const std::string chunk(1 << 20, 'x');
  std::vector<int> connections;
  for (int i = 0; i < 100; ++i) {
    int fd = connect_to(sokara->port());
    ASSERT_GE(fd, 0);
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    connections.push_back(fd);
  }
  // Each pushes its 16 MB for as long as the bridge takes it.
  for (int round = 0; round < 16; ++round) {
    for (int fd : connections) ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  const long during = resident_kb(sokara->pid());
  for (int fd : connections) {
    EXPECT_TRUE(read_until(fd, "\r\n", 2s).starts_with("HTTP/1.1 400")) << "refused at once";
    ::close(fd);
  }
  // A sanitizer's shadow memory alone takes hundreds of MB before the first request: there, what the bodies add is
  // what is measured.
  EXPECT_LT(kSanitized ? during - before : during, 100 * 1024) << "resident kB before: " << before;
}

TEST_F(ServeHostile, AThousandIdleConnectionsWithoutTheTokenKeepNoCallWaiting) {
  start({.quiet = true, .open_files = {}, .environment = {}});
  std::vector<int> idle;
  for (int i = 0; i < 1000; ++i) {
    int fd = connect_to(sokara->port());
    if (fd >= 0) idle.push_back(fd);
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    int own = connect_to(sokara->port());
    ASSERT_GE(own, 0);
    const auto asked = Clock::now();
    std::string request = call_request(*sokara, R"({"cmd":"health_check","args":{}})");
    ::send(own, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = read_until(own, "\"status\":\"ok\"", 5s);
    EXPECT_NE(answer.find("\"status\":\"ok\""), std::string::npos) << answer;
    EXPECT_LT(Clock::now() - asked, 1s);
    ::close(own);
    std::this_thread::sleep_for(300ms);
  }
  for (int fd : idle) ::close(fd);
}

TEST_F(ServeHostile, UnderTheDesktopFileLimitWaitingCallsAllAnswerAndTheSidecarStarts) {
  // The service backend accepts connections and never answers; the sidecar is the stand-in of the source tree.
  DeadPort silent(DeadPort::Kind::silent);
  const fs::path resources = home.path() / "resources";
  fs::create_directories(resources);
  fs::create_directory_symlink(fs::path(SOKARA_SOURCE_DIR) / "resources" / "gdt-sidecar", resources / "gdt-sidecar");
  std::ofstream(resources / "installation.json") << Json{{"service_backend_url", silent.url("")}}.dump();
  start({.quiet = true, .open_files = 1024, .environment = {"SOKARA_RESOURCE_DIR=" + resources.string()}});

  constexpr int kWaiting = 500;
  std::vector<int> waiting;
  const std::string notices = call_request(*sokara, R"({"cmd":"lay_thong_bao_app","args":{}})");
  for (int i = 0; i < kWaiting; ++i) {
    int fd = connect_to(sokara->port());
    ASSERT_GE(fd, 0) << "connection " << i;
    ::send(fd, notices.data(), notices.size(), MSG_NOSIGNAL);
    waiting.push_back(fd);
  }
  std::this_thread::sleep_for(500ms);  // every call is out, waiting on the silent backend

  int own = connect_to(sokara->port());
  ASSERT_GE(own, 0);
  const std::string login =
      call_request(*sokara, R"({"cmd":"kiem_tra_ket_noi","args":{"mst":"0101234567","matKhau":"mat-khau"}})");
  ::send(own, login.data(), login.size(), MSG_NOSIGNAL);
  std::string logged_in = read_until(own, "}}", 20s);
  EXPECT_NE(logged_in.find("\"success\":true"), std::string::npos) << "the sidecar did not start: " << logged_in;
  ::close(own);

  int timed_out = 0;
  for (int fd : waiting) {
    std::string answer = read_until(fd, "}}", 30s);
    if (answer.find("Không kết nối được BE thông báo") != std::string::npos) ++timed_out;
    ::close(fd);
  }
  EXPECT_EQ(timed_out, kWaiting) << "every waiting call answers with its time-out text";
}

}  // namespace
}  // namespace sokara::testing

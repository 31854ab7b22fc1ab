// What one oversized argument costs the program: against a real `sokara --serve`, every command of the table is
// called over the bridge with a 15 MiB text in each of its text arguments in turn (the other arguments ordinary
// values), one call at a time, while the server's resident memory is read every millisecond; each call's cost is its
// peak above the server's resident memory when it had started (what it costs with whatever earlier calls left in the
// allocator), and beside it the peak above the memory just before the call. Prints the medians and the largest
// costs, the calls behind the largest, and how many calls stayed within the goal.
// Usage: argument_memory_bench [MiB]   (default 15). $SOKARA_BENCH_BINARY names another executable to measure;
// $SOKARA_BENCH_EACH prints every call's figures.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_table.h"
#include "loopback_clients.h"
#include "serve_process.h"
#include "support/argument_samples.h"

namespace {

namespace fs = std::filesystem;
using sokara::testing::ServeOptions;
using sokara::testing::ServeProcess;
using namespace sokara::bench;

// The goal: a refused or bounded argument costs at most this much above the bytes that brought it.
constexpr long kGoalMb = 64;

long resident_kb(pid_t pid) { return footprint(pid).rss_kb; }

bool send_all(int fd, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Sends one call on a fresh connection and waits for its reply (at most a minute); its status, 0 without one.
int call_once(int port, const std::string& token, const std::string& body) {
  const int fd = connect_to(port);
  if (fd < 0) return 0;
  timeval limit{.tv_sec = 60, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  int status = 0;
  if (send_all(fd, invoke_request(port, token, body))) {
    std::string in, reply;
    char buf[65536];
    for (ssize_t n; !take_reply(in, status, reply) && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
      in.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return status;
}

struct Cost {
  std::string call;
  double mb;        // the peak above the server's start
  double added_mb;  // the peak above the memory before the call
};

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 15;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path root = fs::temp_directory_path() / ("sokara-argbench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // Every outside address on the loopback's closed port, and no sidecar: nothing leaves this computer.
  fs::create_directories(root / "resources");
  std::ofstream(root / "resources" / "installation.json")
      << R"({"service_backend_url": "http://127.0.0.1:9", "portal_probe_url": "http://127.0.0.1:9/",)"
      << R"( "public_probe_url": "http://127.0.0.1:9/", "model_hub_url": "http://127.0.0.1:9"})";
  fs::copy_file(fs::path(SOKARA_SOURCE_DIR) / "resources" / "standard_charts.tsv",
                root / "resources" / "standard_charts.tsv");
  ServeOptions options{.quiet = true,
                       .open_files = std::nullopt,
                       .environment = {"SOKARA_RESOURCE_DIR=" + (root / "resources").string(),
                                       "SOKARA_TEST_SHELL=" + (root / "shell").string(),
                                       "ZALO_WEBHOOK_URL=", "USERPROFILE=" + (root / "home").string()}};
  auto serving = ServeProcess::start(measured_binary(), root / "home", std::chrono::seconds(30), options);
  if (!serving) {
    std::printf("start failed: %s\n", serving.error().c_str());
    return 1;
  }
  const ServeProcess& p = **serving;
  const long start_kb = resident_kb(p.pid());

  std::vector<Cost> costs;
  const std::string flood(mib << 20, 'x');
  for (const sokara::CommandEntry& command : sokara::build_command_table()) {
    const sokara::Json ordinary = sokara::testing::sample_arguments(command);
    for (const auto& path : sokara::testing::text_places(command)) {
      sokara::Json args = ordinary;
      sokara::testing::value_at(args, path) = flood;
      const std::string body = sokara::write_json(sokara::Json{{"cmd", command.name}, {"args", std::move(args)}});
      // Settled first: what the previous call left behind is given back once nothing runs for half a second.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      const long before = resident_kb(p.pid());
      std::atomic<bool> done{false};
      std::atomic<long> peak{before};
      std::thread sampler([&] {
        while (!done) {
          peak = std::max(peak.load(), resident_kb(p.pid()));
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      const int status = call_once(p.port(), p.token(), body);
      done = true;
      sampler.join();
      const std::string name = command.name + " " + sokara::testing::path_text(path);
      if (status == 0) std::printf("  no reply: %s\n", name.c_str());
      if (std::getenv("SOKARA_BENCH_EACH")) {
        std::printf("  %-60s before %7.1f MB  peak %7.1f MB  status %d\n", name.c_str(), before / 1024.0, peak / 1024.0,
                    status);
      }
      costs.push_back(
          {name, static_cast<double>(peak - start_kb) / 1024.0, static_cast<double>(peak - before) / 1024.0});
    }
  }
  std::vector<double> mb, added;
  for (const Cost& c : costs) {
    mb.push_back(c.mb);
    added.push_back(c.added_mb);
  }
  std::sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.mb > b.mb; });
  const auto within = std::count_if(mb.begin(), mb.end(), [](double m) { return m <= kGoalMb; });
  std::printf("%zu calls of %zu MiB in one text argument each (server at start: %.1f MB resident)\n", costs.size(), mib,
              static_cast<double>(start_kb) / 1024.0);
  std::printf("  peak above the server's start: median %.1f MB, largest %.1f MB\n", median(mb),
              costs.empty() ? 0.0 : costs.front().mb);
  std::printf("  peak above the memory just before the call: median %.1f MB, largest %.1f MB\n", median(added),
              added.empty() ? 0.0 : *std::max_element(added.begin(), added.end()));
  for (size_t i = 0; i < costs.size() && i < 8; ++i) {
    std::printf("    %7.1f MB (%5.1f MB added)  %s\n", costs[i].mb, costs[i].added_mb, costs[i].call.c_str());
  }
  std::printf("  within %ld MB of the start: %ld of %zu: %s\n", kGoalMb, static_cast<long>(within), costs.size(),
              within == static_cast<long>(costs.size()) ? "met" : "not met");
  fs::remove_all(root);
  return 0;
}

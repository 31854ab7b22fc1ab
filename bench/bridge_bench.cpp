// Loopback bridge timings: process start to the first answered command, and round trips of sequential commands
// over one keep-alive connection. Usage: bridge_bench [starts] [calls]   (defaults 10 and 10000)
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "serve_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sokara::testing::ServeProcess;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value at fraction q (0..1) of the sorted samples.
double quantile(std::vector<double> samples, double q) {
  std::sort(samples.begin(), samples.end());
  size_t i = std::min(samples.size() - 1, static_cast<size_t>(q * static_cast<double>(samples.size())));
  return samples[i];
}

bool call(httplib::Client& client, const std::string& token, const std::string& body) {
  auto res = client.Post("/__ipc/invoke", {{"X-Sokara-Token", token}}, body, "application/json");
  return res && res->status == 200 && res->body.starts_with("{\"ok\":");
}

httplib::Client client_for(const ServeProcess& p) {
  httplib::Client c("127.0.0.1", p.port());
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  return c;
}

const std::string kHealthCheck = R"({"cmd":"health_check","args":{}})";

int time_starts(const fs::path& root, int starts) {
  std::vector<double> samples;
  for (int i = 0; i < starts; ++i) {
    fs::path home = root / ("start-" + std::to_string(i));
    auto begin = Clock::now();
    auto p = ServeProcess::start(SOKARA_BINARY, home, std::chrono::seconds(30), true);
    if (!p.ok()) {
      std::printf("start %d failed: %s\n", i, p.error().c_str());
      return 1;
    }
    auto client = client_for(**p);
    if (!call(client, (*p)->token(), kHealthCheck)) {
      std::printf("start %d: first command not answered\n", i);
      return 1;
    }
    samples.push_back(ms_since(begin));
  }
  std::printf(
      "start to first answered command (%d starts, empty data folder): median %.1f ms, min %.1f ms, "
      "max %.1f ms (target < 300 ms)\n",
      starts, quantile(samples, 0.5), quantile(samples, 0.0), quantile(samples, 1.0));
  return 0;
}

int time_round_trips(const fs::path& root, int calls, const char* label, const std::string& body) {
  auto p = ServeProcess::start(SOKARA_BINARY, root / label, std::chrono::seconds(30), true);
  if (!p.ok()) {
    std::printf("start failed: %s\n", p.error().c_str());
    return 1;
  }
  auto client = client_for(**p);
  for (int i = 0; i < 200; ++i) call(client, (*p)->token(), body);  // warm up

  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    auto begin = Clock::now();
    if (!call(client, (*p)->token(), body)) {
      std::printf("call %d failed\n", i);
      return 1;
    }
    samples.push_back(ms_since(begin) * 1000.0);
  }
  std::printf(
      "%s round trip (%d sequential calls, one keep-alive connection): median %.0f us, p99 %.0f us, "
      "max %.0f us (target median < 1000 us)\n",
      label, calls, quantile(samples, 0.5), quantile(samples, 0.99), quantile(samples, 1.0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int starts = argc > 1 ? std::atoi(argv[1]) : 10;
  int calls = argc > 2 ? std::atoi(argv[2]) : 10000;
  if (starts < 1 || calls < 1) {
    std::fprintf(stderr, "usage: bridge_bench [starts] [calls]\n");
    return 2;
  }
  fs::path root = fs::temp_directory_path() / ("sokara-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  int rc = time_starts(root, starts);
  if (rc == 0) rc = time_round_trips(root, calls, "health_check", kHealthCheck);
  if (rc == 0) rc = time_round_trips(root, calls, "unknown command", R"({"cmd":"khong_co_lenh_nay","args":{}})");
  fs::remove_all(root);
  return rc;
}

// What the loopback benchmarks share: quantiles of latency samples, raw keep-alive connections to the bridge, the
// reading of one HTTP reply off a connection's input, and a process's memory and open files.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loopback_socket.h"

namespace sokara::bench {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}
inline double ms_since(Clock::time_point start) { return ms_between(start, Clock::now()); }

// The value at fraction q (0..1) of the samples.
inline double quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  size_t i = std::min(samples.size() - 1, static_cast<size_t>(q * static_cast<double>(samples.size())));
  return samples[i];
}
inline double median(const std::vector<double>& samples) { return quantile(samples, 0.5); }

// Resident memory (kB) and open descriptors of a process.
struct Footprint {
  long rss_kb = 0;
  long peak_kb = 0;  // the largest resident memory so far
  long open_files = 0;
};

inline Footprint footprint(int pid) {
  Footprint f;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) f.rss_kb = std::atol(line.c_str() + 6);
    if (line.starts_with("VmHWM:")) f.peak_kb = std::atol(line.c_str() + 6);
  }
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++f.open_files;
  }
  return f;
}

using testing::connect_to;

#ifdef SOKARA_BINARY
// The executable a loopback benchmark measures: $SOKARA_BENCH_BINARY (an older build, for a comparison), else this
// build's own.
inline std::string measured_binary() {
  const char* other = std::getenv("SOKARA_BENCH_BINARY");
  return other && *other ? other : SOKARA_BINARY;
}
#endif

// Takes one complete reply (with a Content-Length) off the front of `in` into `status` and `body`; false while it
// is incomplete.
inline bool take_reply(std::string& in, int& status, std::string& body) {
  size_t head_end = in.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  size_t length_at = in.find("Content-Length: ");
  if (length_at == std::string::npos || length_at > head_end) {
    length_at = in.find("content-length: ");
    if (length_at == std::string::npos || length_at > head_end) return false;
  }
  size_t length = std::strtoul(in.c_str() + length_at + 16, nullptr, 10);
  size_t total = head_end + 4 + length;
  if (in.size() < total) return false;
  status = in.starts_with("HTTP/1.1 ") && in.size() > 12 ? std::atoi(in.c_str() + 9) : 0;
  body = in.substr(head_end + 4, length);
  in.erase(0, total);
  return true;
}

// A call of the bridge as raw HTTP/1.1 for a keep-alive connection.
inline std::string invoke_request(int port, const std::string& token, const std::string& body) {
  return "POST /__ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Sokara-Token: " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace sokara::bench

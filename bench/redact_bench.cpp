// Masking time of crash-report texts built to defeat a masker that searches again from every key: each shape at
// 1 MiB and at 4 MiB. A linear masker takes about four times as long for the larger text. Prints the median of
// several runs in milliseconds. Usage: redact_bench [runs] (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "crash_report/crash_report.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string filled(std::string_view piece, size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

double median_ms(const std::string& text, int runs) {
  std::vector<double> ms;
  size_t keep = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    keep += sokara::crash_report::redact_secrets(text).size();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return keep ? ms[ms.size() / 2] : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  struct Shape {
    const char* name;
    std::string_view piece;
  };
  const Shape shapes[] = {
      {"objects that never close", R"("raw_json": {"password": 1, )"},
      {"keys without a colon", R"("password" )"},
      {"many masked values", R"({"mat_khau": "x\"y", "n": 1}, )"},
      {"query values", "a=1&password=secret&b=2 "},
      {"plain text", "panic at src/commands/x.cpp:10:3 nothing secret here "},
  };
  constexpr size_t kMiB = size_t{1} << 20;
  std::printf("redact_secrets, median of %d runs (ms)     1 MiB     4 MiB   ratio\n", runs);
  for (const Shape& s : shapes) {
    const double one = median_ms(filled(s.piece, kMiB), runs);
    const double four = median_ms(filled(s.piece, 4 * kMiB), runs);
    std::printf("  %-32s %9.2f %9.2f %7.2f\n", s.name, one, four, four / one);
  }
  return 0;
}

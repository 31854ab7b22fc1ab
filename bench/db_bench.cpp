// Start-up time of the local store: a first start on an empty data folder (create, migrate, make the key) and a
// later start on the migrated database. Prints the median of several runs, in milliseconds, with the targets.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core/app_handle.h"
#include "db/init_database.h"
#include "local_at_rest/key_store.h"

namespace {

using sokara::bench::median;

using Clock = std::chrono::steady_clock;

// One start-up of the local store on `data_dir`; returns its time in milliseconds, or a negative value on failure.
double timed_start(const std::filesystem::path& data_dir, sokara::Runtime& runtime, sokara::EventBus& events,
                   sokara::KeyStore& store) {
  sokara::AppHandle app{data_dir, {}, {}, runtime, events, {}};
  sokara::InitDatabaseOptions options;
  options.key_store = &store;
  auto started = Clock::now();
  auto state = sokara::init_database(app, options);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (!state) {
    std::fprintf(stdout, "start failed: %s\n", state.error().c_str());
    return -1;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  sokara::Runtime runtime(1, 1);
  sokara::EventBus events;

  std::string pattern = (std::filesystem::temp_directory_path() / "sokara-db-bench-XXXXXX").string();
  std::filesystem::path root = ::mkdtemp(pattern.data());

  // The start-up's own diagnostics would drown the figures.
  int saved_stderr = ::dup(STDERR_FILENO);
  int null_fd = ::open("/dev/null", O_WRONLY);
  ::dup2(null_fd, STDERR_FILENO);

  std::vector<double> first, again;
  for (int i = 0; i < runs; ++i) {
    std::filesystem::path data_dir = root / std::to_string(i) / "com.sokara.app";
    sokara::InMemoryKeyStore store;
    double a = timed_start(data_dir, runtime, events, store);
    double b = timed_start(data_dir, runtime, events, store);
    if (a < 0 || b < 0) return 1;
    first.push_back(a);
    again.push_back(b);
  }

  ::dup2(saved_stderr, STDERR_FILENO);
  std::filesystem::remove_all(root);

  std::printf("db start-up, median of %d runs\n", runs);
  std::printf("  empty data folder (create, migrate, key): %7.2f ms  (target < 150 ms)\n", median(first));
  std::printf("  migrated database (re-open):              %7.2f ms  (target < 50 ms)\n", median(again));
  return 0;
}

// Start-up time of the local store: a first start on an empty data folder (create, migrate, make the key) and a
// later start on the migrated database. Prints the median of several runs, in milliseconds, with the targets.
// Then what it costs that an acknowledged save is on disk: voucher saves through the one voucher writer on the
// books' database as it runs (every commit flushed) beside the same saves with the log flushed only at checkpoints.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench_timing.h"
#include "books/voucher_writer.h"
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

// Per-save times (ms) of `saves` vouchers of two lines written one by one on a fresh store in `data_dir`.
std::vector<double> timed_saves(const std::filesystem::path& data_dir, sokara::Runtime& runtime,
                                sokara::EventBus& events, bool sync_every_commit, int saves) {
  sokara::AppHandle app{data_dir, {}, {}, runtime, events, {}};
  sokara::InMemoryKeyStore store;
  sokara::InitDatabaseOptions options;
  options.key_store = &store;
  options.pool.sync_every_commit = sync_every_commit;
  auto state = sokara::init_database(app, options);
  if (!state) return {};
  std::vector<double> times;
  for (int i = 0; i < saves; ++i) {
    sokara::books::NewVoucher voucher;
    voucher.mst_cty = "0101234567";
    voucher.so_ct = "PC" + std::to_string(i);
    voucher.ngay_ct = "2026-03-15";
    voucher.loai_ct = "PC";
    voucher.dien_giai = "Chi tiền mua văn phòng phẩm";
    for (auto [debit, amount] : {std::pair{"6422", 1'250'000.0}, std::pair{"1331", 125'000.0}}) {
      sokara::books::ButToan line;
      line.tk_no = debit;
      line.tk_co = "1111";
      line.so_tien = amount;
      voucher.but_toan.push_back(line);
    }
    auto started = Clock::now();
    auto written = sokara::books::write_voucher(*(*state)->db, voucher, sokara::books::DuplicateNumber::Fail);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (!written || written->outcome != sokara::books::WriteOutcome::Written) return {};
  }
  return times;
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

  // Saves alternate between the two modes, round by round, so that both meet the same disk and the same load.
  constexpr int kSaves = 50;
  std::vector<double> flushed, unflushed, flushed_first, unflushed_first;
  for (int i = 0; i < runs; ++i) {
    for (bool sync : {true, false}) {
      auto times = timed_saves(root / ("saves-" + std::to_string(i) + (sync ? "-full" : "-normal")) / "com.sokara.app",
                               runtime, events, sync, kSaves);
      if (times.empty()) return 1;
      (sync ? flushed_first : unflushed_first).push_back(times.front());
      auto& all = sync ? flushed : unflushed;
      all.insert(all.end(), times.begin(), times.end());
    }
  }

  ::dup2(saved_stderr, STDERR_FILENO);
  std::filesystem::remove_all(root);

  std::printf("db start-up, median of %d runs\n", runs);
  std::printf("  empty data folder (create, migrate, key): %7.2f ms  (target < 150 ms)\n", median(first));
  std::printf("  migrated database (re-open):              %7.2f ms  (target < 50 ms)\n", median(again));
  std::printf("voucher save (two lines), median of %d saves; first save of a store in brackets\n", kSaves * runs);
  std::printf("  on disk when acknowledged (synchronous=FULL): %7.3f ms  [%7.3f ms]\n", median(flushed),
              median(flushed_first));
  std::printf("  flushed at checkpoints (synchronous=NORMAL):  %7.3f ms  [%7.3f ms]\n", median(unflushed),
              median(unflushed_first));
  std::printf("  cost of the flush: %.2fx\n", median(flushed) / median(unflushed));
  return 0;
}

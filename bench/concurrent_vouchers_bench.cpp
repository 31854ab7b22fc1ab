// Vouchers from invoices called 16 times at once (8 calls per direction) over the application's pool (5 connections,
// 5 s busy time-out), against the same 16 calls one after the other, each round on a fresh store of 2,000 generated
// invoices of one month. Prints the medians in milliseconds, the ratio of the medians and how many calls failed
// (the target: all 16 succeed within 2 s). Usage: concurrent_vouchers_bench [ROUNDS] (default 5). The store lives
// in a folder of its own under the system's temporary folder, removed at the end.
#include <fmt/format.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "book_reports/invoice_vouchers.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "support/invoice_data.h"

namespace {

namespace fs = std::filesystem;
using namespace sokara;

constexpr int kCalls = 16;

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// A fresh store at `file` with one company's invoices; the company's tax code.
std::string make_store(const fs::path& file, std::shared_ptr<db::Pool>& pool) {
  fs::remove(file);
  fs::remove(fs::path(file.string() + "-wal"));
  fs::remove(fs::path(file.string() + "-shm"));
  auto opened = db::Pool::open(file.string());
  if (!opened) fail(opened.error());
  pool = *opened;
  if (auto st = db::apply_migrations(*pool); !st) fail(st.error());
  auto conn = pool->acquire();
  if (!conn) fail(conn.error());
  testing::InvoiceDataOptions options;
  options.invoices_per_company = 2'000;
  options.from = "2024-03-01";
  options.to = "2024-03-31";
  auto companies = testing::generate_invoices(**conn, options);
  if (!companies) fail(companies.error());
  return companies->front().mst;
}

// The 16 calls, at once or one after the other; the calls that failed.
int run_calls(db::Pool& pool, const std::string& mst, bool at_once) {
  std::vector<int> failed(kCalls, 0);
  auto one = [&](int i) {
    auto done = book_reports::ke_toan_sinh_but_toan_tu_hoa_don(pool, mst, i % 2 == 0 ? "mua_vao" : "ban_ra",
                                                               "2024-03-01", "2024-03-31");
    failed[i] = done ? 0 : 1;
  };
  if (at_once) {
    std::vector<std::jthread> callers;
    for (int i = 0; i < kCalls; ++i) callers.emplace_back(one, i);
  } else {
    for (int i = 0; i < kCalls; ++i) one(i);
  }
  int total = 0;
  for (int f : failed) total += f;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string pattern = (fs::temp_directory_path() / "sokara-vouchers-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("mkdtemp failed");
  const fs::path dir = pattern;
  std::vector<double> at_once_ms, serial_ms;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const bool at_once : {true, false}) {
      std::shared_ptr<db::Pool> pool;
      const std::string mst = make_store(dir / "sokara.db", pool);
      int failed = 0;
      const double ms = bench::timed([&] { failed = run_calls(*pool, mst, at_once); });
      (at_once ? at_once_ms : serial_ms).push_back(ms);
      if (at_once) failures += failed;
    }
  }
  fs::remove_all(dir);
  const double a = bench::median(at_once_ms), s = bench::median(serial_ms);
  std::printf("%s\n", fmt::format("16 calls at once: median {:.1f} ms; one after the other: median {:.1f} ms; "
                                  "ratio {:.2f}; failed calls at once over {} rounds: {}",
                                  a, s, s > 0 ? a / s : 0.0, rounds, failures)
                          .c_str());
  return failures == 0 ? 0 : 1;
}

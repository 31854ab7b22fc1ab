// Cost of the invoice hash chain on a large company: sealing it, checking it intact, and the writers' re-seal after
// a page of 50 re-downloaded invoices near the start of the chain, with changed and with unchanged amounts. Prints
// medians in milliseconds.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audit/invoice_chain.h"
#include "bench_timing.h"
#include "db/migrations.h"
#include "db/pool.h"

namespace {

using sokara::bench::median;
using sokara::bench::timed;

// Each round builds a new database, takes four timings from it in a fixed order and adds one
// sample to each of four lists, whose medians are printed at the end. The order matters: the first
// check meets rows just inserted, the second runs on what the first left, and both rewrites come
// after them. This constant only feeds the printed heading; the row count itself is the literal
// 25000 in the SQL, so the two must change together.
constexpr int kInvoices = 25000;

bool fill(sokara::db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return false;
  // Twenty invoices share a date because i / 20 is whole-number division: row 25000 falls 1250
  // days after the start, on 2023-06-04.
  return (*conn)
      ->exec_script(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
          "INSERT INTO hoa_don (loai_hd, chieu, ky_hieu_hd, so_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, tong_tien, "
          "mst_cty) SELECT '01GTKT', 'mua_vao', '1C24TAA', printf('%07d', i), date('2020-01-01', '+' || (i / 20) || "
          "' days'), '0300', 'Người bán', i * 1000.5, '0101' FROM n")
      .ok();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string pattern = (std::filesystem::temp_directory_path() / "sokara-chain-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a modifiable
  // string.
  std::filesystem::path root = ::mkdtemp(pattern.data());

  std::vector<double> seal, intact, reseal, unchanged;
  for (int r = 0; r < runs; ++r) {
    auto pool = sokara::db::Pool::open((root / (std::to_string(r) + ".db")).string());
    if (!pool || !sokara::db::apply_migrations(**pool) || !fill(**pool)) {
      std::fprintf(stdout, "set-up failed\n");
      return 1;
    }
    seal.push_back(timed([&] { (void)sokara::audit::check_invoice_chain(**pool, "0101"); }));
    intact.push_back(timed([&] { (void)sokara::audit::check_invoice_chain(**pool, "0101"); }));

    auto conn = (*pool)->acquire();
    std::vector<int64_t> page;
    for (int64_t id = 101; id <= 150; ++id) page.push_back(id);
    // The update and the re-seal share one transaction, so the sample includes a single commit for
    // the whole page.
    reseal.push_back(timed([&] {
      (void)(*conn)->exec_script("BEGIN IMMEDIATE");
      (void)(*conn)->exec_script("UPDATE hoa_don SET tong_tien = tong_tien + 1 WHERE id BETWEEN 101 AND 150");
      (void)sokara::audit::reseal_invoice_chain(**conn, "0101", page);
      (void)(*conn)->exec_script("COMMIT");
    }));
    // Setting the column to itself runs the same update over the same 50 ids but leaves each
    // amount as the previous step stored it.
    unchanged.push_back(timed([&] {
      (void)(*conn)->exec_script("BEGIN IMMEDIATE");
      (void)(*conn)->exec_script("UPDATE hoa_don SET tong_tien = tong_tien WHERE id BETWEEN 101 AND 150");
      (void)sokara::audit::reseal_invoice_chain(**conn, "0101", page);
      (void)(*conn)->exec_script("COMMIT");
    }));
  }
  std::filesystem::remove_all(root);

  std::printf("invoice chain, %d invoices, median of %d runs\n", kInvoices, runs);
  std::printf("  first check (seals every row):          %8.1f ms\n", median(seal));
  std::printf("  check of an intact chain:               %8.1f ms\n", median(intact));
  std::printf("  page of 50 amounts rewritten + reseal:  %8.1f ms\n", median(reseal));
  std::printf("  page of 50 rewritten unchanged + reseal:%8.1f ms\n", median(unchanged));
  return 0;
}

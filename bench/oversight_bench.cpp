// The oversight reports at the sizes the targets name: the simulated tax inspection of a company with 100,000
// invoices, 20,000 bank transactions and 1,000,000 journal lines (target under 1 s), and the invoice-status watchdog
// over a company's 100,000 purchase invoices (target under 300 ms), and the owner's radar of the inspected company
// (target under 200 ms); and the batch posting of 20 companies with 5,000 unposted invoices each (target under 10 s).
// Prints medians in milliseconds.
//
//   oversight_bench generate DIR     the two companies into DIR/sokara.db, a high-risk list into DIR
//   oversight_bench time DIR [RUNS]  the first inspection (it seals the invoice chain), then medians of RUNS runs
//   oversight_bench radar DIR [RUNS] only the radar's company (100,000 invoices, 1,000,000 lines) into DIR/radar.db,
//                                    then the radar and its reads; the files are removed at the end
//   oversight_bench batch DIR [RUNS] the 20 companies into DIR/batch.db, then RUNS postings, each on a fresh copy;
//                                    both files are removed at the end
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audit/invoice_chain.h"
#include "banking/transactions.h"
#include "bench_timing.h"
#include "book_reports/turnover.h"
#include "books/company_name.h"
#include "books/journal_totals.h"
#include "core/clock.h"
#include "core/fs.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "db/sqlite.h"
#include "invoices/period_reads.h"
#include "oversight/batch_posting.h"
#include "oversight/high_risk_sellers.h"
#include "oversight/invoice_watchdog.h"
#include "oversight/radar.h"
#include "oversight/tax_inspection.h"
#include "support/generated_books.h"
#include "support/invoice_data.h"

namespace {

using sokara::bench::median;
using sokara::bench::thread_cpu_ms;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The sizes here are what the printed labels and the targets refer to. The labels in time_reports
// and time_radar spell out "100k invoices, 1M lines" as fixed text, so a change to these constants
// has to be carried into those strings by hand.
constexpr int64_t kInspectedInvoices = 100'000;
constexpr int64_t kWatchedInvoices = 200'000;  // about half of them purchases
constexpr int kBankLines = 20'000;
constexpr int64_t kJournalLines = 1'000'000;
// 20 companies of 5,000 invoices give the 100,000 unposted invoices that each run of time_batch
// starts from.
constexpr int kBatchCompanies = 20;
constexpr int64_t kBatchInvoices = 5'000;

// Ends the process with status 1, so callers dereference a result right after the check without a
// return. std::exit does not unwind the stack: the pools and connections of the calling functions
// are not destroyed, and the radar and batch stores stay on disk until the next run removes them.
void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

std::shared_ptr<sokara::db::Pool> open_pool_at(const fs::path& file) {
  auto pool = sokara::db::Pool::open(file.string());
  if (!pool) fail(pool.error());
  return *pool;
}

// generate and time_reports meet at this one file name. The radar and batch modes use files of
// their own, so they leave a generated sokara.db in the same folder untouched.
std::shared_ptr<sokara::db::Pool> open_pool(const fs::path& dir) { return open_pool_at(dir / "sokara.db"); }

// The tax codes of the two companies, kept beside the database.
struct Companies {
  // The first line of companies.txt: the company that also gets the bank transactions and the
  // journal lines.
  std::string inspected;
  // The second line: this company has invoices only, which is all the watchdog is timed on.
  std::string watched;
};

Companies read_companies(const fs::path& dir) {
  auto text = sokara::read_file(dir / "companies.txt");
  if (!text) fail(text.error());
  const auto nl = text->find('\n');
  // The file is two codes, each ended by a newline. With 10-character codes the first newline is
  // at 10 and the second at 21, so the second code starts at 11 and has 21 - 10 - 1 = 10
  // characters. If the last newline is absent, substr cuts the oversized length to the rest of the
  // text.
  return Companies{text->substr(0, nl), text->substr(nl + 1, text->find('\n', nl + 1) - nl - 1)};
}

int generate(const fs::path& dir) {
  fs::create_directories(dir);
  fs::remove(dir / "sokara.db");
  auto pool = open_pool(dir);
  if (auto st = sokara::db::apply_migrations(*pool); !st) fail(st.error());
  auto conn = pool->acquire();
  if (!conn) fail(conn.error());
  const auto started = Clock::now();

  // Everything dated in this store falls in 2024, the same year time_reports passes as the
  // inspection period; moving one without the other would leave the inspection little or nothing
  // to read.
  sokara::testing::InvoiceDataOptions options;
  options.from = "2024-01-01";
  options.to = "2024-12-31";
  options.seed = 32;
  options.invoices_per_company = kInspectedInvoices;
  auto inspected = sokara::testing::generate_invoices(**conn, options);
  if (!inspected) fail(inspected.error());
  // Only the seed and the count change for the second company; the dates set above still apply.
  options.seed = 33;
  options.invoices_per_company = kWatchedInvoices;
  auto watched = sokara::testing::generate_invoices(**conn, options);
  if (!watched) fail(watched.error());
  // From here on the data belongs to the inspected company: its purchases feed the bank lines, and
  // the journal lines are generated under the same code.
  const std::string mst = inspected->front().mst;

  // Bank transactions: most pay a purchase by naming its number, some with an amount close to its total.
  auto purchases =
      (*conn)->prepare("SELECT so_hd, tong_tien FROM hoa_don WHERE mst_cty = ? AND chieu = 'mua_vao' ORDER BY id");
  if (!purchases || !purchases->bind_all(mst)) fail("purchases");
  // Number and total of each purchase, in id order. The fixed order matters because the bank lines
  // pick entries by a drawn index: the same draws then name the same invoices each time the store
  // is generated.
  std::vector<std::pair<std::string, double>> bought;
  while (true) {
    auto row = purchases->step();
    if (!row) fail(row.error());
    if (!*row) break;
    bought.emplace_back(purchases->column_text(0), purchases->column_double(1));
  }
  sokara::testing::InvoiceFaker faker(34);
  // One transaction around all 20,000 inserts; otherwise SQLite would commit each insert on its
  // own, which is far slower.
  if (auto st = (*conn)->exec_script("BEGIN"); !st) fail(st.error());
  for (int i = 0; i < kBankLines; ++i) {
    const auto& [so_hd, total] = bought[faker.below(bought.size())];
    // One draw from 0 to 9 sets the kind of line: 0 to 5 name an invoice number, 6 and 7 are
    // account fees, 8 and 9 are transfers that name no invoice.
    const uint64_t kind = faker.below(10);
    const std::string text = kind < 6   ? fmt::format("CK thanh toan tien hang HD {} ngay {}", so_hd, i % 28 + 1)
                             : kind < 8 ? fmt::format("Phi quan ly tai khoan thang {}", i % 12 + 1)
                                        : fmt::format("Chuyen tien cho nha cung cap ma {}", faker.below(1'000'000));
    // Only kind 9 is tied to the chosen purchase's total, at 3% below it: a total of 10,000,000
    // gives 9,700,000. Its text carries no invoice number, so amount is the only link. Other kinds
    // get 1,000 to 5,000,999 whatever the total, even when the text names the invoice.
    const double amount = kind == 9 ? total * 0.97 : 1'000 + static_cast<double>(faker.below(5'000'000));
    // Month and day both come from the line's index: i = 30 gives 2024-07-03. Days stop at 28 so
    // that each date exists in February too, and the day matches the one written in the texts that
    // name an invoice.
    if (auto st = (*conn)->execute(
            "INSERT INTO giao_dich_ngan_hang (ngan_hang, so_tai_khoan, chu_tai_khoan, ngay_gd, dien_giai,"
            " phat_sinh_no, mst_cty) VALUES ('VCB', '0071000123456', 'CONG TY', ?, ?, ?, ?)",
            fmt::format("2024-{:02}-{:02}", i % 12 + 1, i % 28 + 1), text, amount, mst);
        !st) {
      fail(st.error());
    }
  }
  if (auto st = (*conn)->exec_script("COMMIT"); !st) fail(st.error());

  auto books = sokara::testing::generate_books(
      **conn, {.mst = mst, .lines = kJournalLines, .first_year = 2024, .years = 1, .seed = 32});
  if (!books) fail(books.error());

  // A list naming a few suppliers of each company.
  std::string list = "# bench list\n";
  // Up to 40 distinct sellers, in whatever order SQLite yields them. Only codes of exactly 10
  // characters go into the list; longer ones are passed over.
  auto sellers = (*conn)->prepare("SELECT DISTINCT mst_nguoi_ban FROM hoa_don WHERE chieu = 'mua_vao' LIMIT 40");
  while (sellers) {
    auto row = sellers->step();
    if (!row || !*row) break;
    const std::string code = sellers->column_text(0);
    if (code.size() == 10) list += code + "\n";
  }
  if (auto st = sokara::write_file_atomic(dir / sokara::oversight::kHighRiskSellersFile, list); !st) fail(st.error());
  // The order is the contract with read_companies: inspected first, watched second.
  if (auto st = sokara::write_file_atomic(dir / "companies.txt", mst + "\n" + watched->front().mst + "\n"); !st) {
    fail(st.error());
  }
  (void)(*conn)->exec_script("PRAGMA wal_checkpoint(TRUNCATE)");
  std::printf("%lld + %lld invoices, %d bank lines, %lld journal lines in %.1f s\n",
              static_cast<long long>(kInspectedInvoices), static_cast<long long>(kWatchedInvoices), kBankLines,
              static_cast<long long>(books->lines), std::chrono::duration<double>(Clock::now() - started).count());
  return 0;
}

// Appends one wall time and one CPU time, so the two vectors stay the same length and callers must
// clear both before a new series. The CPU figure covers the calling thread alone: work that fn
// hands to other threads, or time spent waiting, shows only in the wall time.
template <class Fn>
void sample(Fn fn, std::vector<double>& wall, std::vector<double>& cpu) {
  const double cpu_started = thread_cpu_ms();
  const auto started = Clock::now();
  fn();
  wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  cpu.push_back(thread_cpu_ms() - cpu_started);
}

// Needs a folder that generate has filled: besides the store it reads companies.txt and the
// high-risk list from there.
int time_reports(const fs::path& dir, int runs) {
  auto pool = open_pool(dir);
  if (auto st = sokara::db::apply_migrations(*pool); !st) fail(st.error());
  const Companies companies = read_companies(dir);
  auto sellers = sokara::oversight::HighRiskSellers::load(dir);
  if (!sellers) fail(sellers.error());
  const sokara::SystemClock clock;
  const std::optional<std::string> tu = "2024-01-01", den = "2024-12-31";

  // Set anew by each run and printed beside the medians, so the output shows that the inspection
  // really found something to do.
  std::size_t findings = 0;
  const auto inspect = [&] {
    auto result = sokara::oversight::chay_thanh_tra_thue(*pool, companies.inspected, tu, den, *sellers, clock);
    if (!result) fail(result.error());
    findings = result->chi_tiet_loi.size();
  };
  std::size_t purchases = 0, risky = 0;
  // No dates are given, unlike the inspection, so the watchdog is not held to one year.
  const auto watch = [&] {
    auto result = sokara::oversight::watchdog_quet_trang_thai_hoa_don(*pool, companies.watched, std::nullopt,
                                                                      std::nullopt, *sellers, clock);
    if (!result) fail(result.error());
    purchases = static_cast<std::size_t>(result->tong_so_hoa_don_mua);
    risky = result->danh_sach_rui_ro.size();
  };

  // The first inspection is reported by itself and then cleared away, because sealing the chain is
  // work the later runs do not repeat and would distort their median.
  std::vector<double> wall, cpu;
  sample(inspect, wall, cpu);
  std::printf("first inspection (seals the chain)      %8.1f ms wall %8.1f ms cpu\n", wall[0], cpu[0]);
  std::printf("median of %d runs: wall ms, processor ms of the calling thread\n", runs);
  wall.clear();
  cpu.clear();
  for (int r = 0; r < runs; ++r) sample(inspect, wall, cpu);
  std::printf("  inspection, 100k invoices, 1M lines  %8.1f %8.1f  (%zu findings; target < 1000)\n", median(wall),
              median(cpu), findings);
  // Where the inspection's time goes: its reads one by one.
  const std::string& mst = companies.inspected;
  // Each part discards its result and, where it takes a callback, passes an empty one, so the time
  // is that of the read. The medians are taken separately for each part and need not add up to the
  // inspection's median.
  const std::vector<std::pair<const char*, std::function<void()>>> parts{
      {"purchases of the period",
       [&] {
         (void)sokara::invoices::for_each_purchase_dated_within(
             *pool, mst, *tu, *den, [](const auto&) {}, sokara::invoices::Counting::CountedOnly);
       }},
      {"bank transactions", [&] { (void)sokara::banking::read_bank_outflows(*pool, mst); }},
      {"sales sum of the period",
       [&] {
         (void)sokara::invoices::sum_invoices(*pool, mst, "ban_ra", sokara::invoices::DateWindow{*tu, *den});
       }},
      {"account turnover before and within",
       [&] { (void)sokara::book_reports::opening_and_period_turnover(*pool, mst, *tu, *den); }},
      {"loan interest", [&] { (void)sokara::books::sum_debits_described(*pool, mst, "635", "%lãi vay%", *tu, *den); }},
      {"invoice chain check", [&] { (void)sokara::audit::check_invoice_chain(*pool, mst); }},
  };
  for (const auto& [label, fn] : parts) {
    wall.clear();
    cpu.clear();
    for (int r = 0; r < runs; ++r) sample(fn, wall, cpu);
    std::printf("    %-34s %8.1f %8.1f\n", label, median(wall), median(cpu));
  }
  wall.clear();
  cpu.clear();
  // One untimed run first, so that the cost of first touching this company's pages stays out of
  // the median.
  watch();
  for (int r = 0; r < runs; ++r) sample(watch, wall, cpu);
  std::printf("  watchdog, %zu purchases           %8.1f %8.1f  (%zu risky; target < 300)\n", purchases, median(wall),
              median(cpu), risky);
  wall.clear();
  cpu.clear();
  // The widest date range stands in for the watchdog's absent dates, and Counting::Every is passed
  // where the inspection's own purchase read passes CountedOnly. Compare this figure with the
  // watchdog line printed above it.
  for (int r = 0; r < runs; ++r) {
    sample(
        [&] {
          (void)sokara::invoices::for_each_purchase_dated_within(
              *pool, companies.watched, "2000-01-01", "2099-12-31", [](const auto&) {},
              sokara::invoices::Counting::Every);
        },
        wall, cpu);
  }
  std::printf("    %-34s %8.1f %8.1f\n", "its read alone", median(wall), median(cpu));
  wall.clear();
  cpu.clear();
  std::string assessment;
  const auto radar = [&] {
    assessment = sokara::oversight::tinh_radar_ceo(*pool, companies.inspected, clock).value().danh_gia_suc_khoe;
  };
  radar();
  for (int r = 0; r < runs; ++r) sample(radar, wall, cpu);
  std::printf("  radar, 100k invoices, 1M lines       %8.1f %8.1f  (%s; target < 200)\n", median(wall), median(cpu),
              assessment.c_str());
  return 0;
}

// In WAL mode SQLite keeps two more files beside the database, and a leftover log must not sit
// next to a new database of the same name. A file that does not exist is no error for fs::remove.
// Call this only when no pool has the store open.
void remove_store(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

// The radar alone, on a store of just its company: a tenth of the disk `generate` takes.
int time_radar(const fs::path& dir, int runs) {
  fs::create_directories(dir);
  const fs::path file = dir / "radar.db";
  remove_store(file);
  // Declared outside the block because it outlives it: the block's end releases the generating
  // connection and pool, and the timings below run on a newly opened pool.
  std::string mst;
  {
    auto pool = open_pool_at(file);
    if (auto st = sokara::db::apply_migrations(*pool); !st) fail(st.error());
    auto conn = pool->acquire();
    if (!conn) fail(conn.error());
    // The same dates, seed and count as the inspected company in generate, without its bank lines
    // and without the second company.
    sokara::testing::InvoiceDataOptions options;
    options.from = "2024-01-01";
    options.to = "2024-12-31";
    options.seed = 32;
    options.invoices_per_company = kInspectedInvoices;
    auto companies = sokara::testing::generate_invoices(**conn, options);
    if (!companies) fail(companies.error());
    mst = companies->front().mst;
    auto books = sokara::testing::generate_books(
        **conn, {.mst = mst, .lines = kJournalLines, .first_year = 2024, .years = 1, .seed = 32});
    if (!books) fail(books.error());
    (void)(*conn)->exec_script("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  auto pool = open_pool_at(file);
  if (auto st = sokara::db::apply_migrations(*pool); !st) fail(st.error());
  const sokara::SystemClock clock;
  std::vector<double> wall, cpu;
  std::string assessment;
  const auto radar = [&] {
    assessment = sokara::oversight::tinh_radar_ceo(*pool, mst, clock).value().danh_gia_suc_khoe;
  };
  radar();
  for (int r = 0; r < runs; ++r) sample(radar, wall, cpu);
  std::printf("median of %d runs: wall ms, processor ms of the calling thread\n", runs);
  std::printf("  radar, 100k invoices, 1M lines       %8.1f %8.1f  (%s; target < 200)\n", median(wall), median(cpu),
              assessment.c_str());
  // These reads take no period, since the radar is not given one either: the sums pass nullopt for
  // the date window.
  const std::vector<std::pair<const char*, std::function<void()>>> parts{
      {"company name", [&] { (void)sokara::books::company_name(*pool, mst); }},
      {"turnover by account pair", [&] { (void)sokara::book_reports::turnover_by_account_pair(*pool, mst); }},
      {"sales sum", [&] { (void)sokara::invoices::sum_invoices(*pool, mst, "ban_ra", std::nullopt); }},
      {"purchases sum", [&] { (void)sokara::invoices::sum_invoices(*pool, mst, "mua_vao", std::nullopt); }},
      {"largest buyers", [&] { (void)sokara::invoices::largest_buyers(*pool, mst, 5); }},
  };
  for (const auto& [label, fn] : parts) {
    wall.clear();
    cpu.clear();
    for (int r = 0; r < runs; ++r) sample(fn, wall, cpu);
    std::printf("    %-34s %8.1f %8.1f\n", label, median(wall), median(cpu));
  }
  // Drops the pool before its files are deleted. The radar lambda and the parts hold this variable
  // by reference, so none of them may be called after this point.
  pool.reset();
  remove_store(file);
  return 0;
}

// Each run posts a fresh copy of the generated store, so every run finds all 100,000 invoices unposted; the second
// posting of the same copy must find none.
int time_batch(const fs::path& dir, int runs) {
  fs::create_directories(dir);
  const fs::path source = dir / "batch.db";
  const fs::path copy = dir / "batch-run.db";
  remove_store(source);
  // Filled from the generated companies and used for each posting; the order is the one
  // generate_invoices returned.
  std::vector<std::string> msts;
  {
    auto pool = sokara::db::Pool::open(source.string());
    if (!pool) fail(pool.error());
    if (auto st = sokara::db::apply_migrations(**pool); !st) fail(st.error());
    auto conn = (*pool)->acquire();
    if (!conn) fail(conn.error());
    sokara::testing::InvoiceDataOptions options;
    options.seed = 34;
    options.companies = kBatchCompanies;
    options.invoices_per_company = kBatchInvoices;
    options.from = "2024-01-01";
    options.to = "2024-12-31";
    auto companies = sokara::testing::generate_invoices(**conn, options);
    if (!companies) fail(companies.error());
    for (const auto& c : *companies) msts.push_back(c.mst);
    (void)(*conn)->exec_script("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  const sokara::SystemClock clock;
  std::vector<double> wall, cpu;
  // These hold the figures of the last run only; they are printed as they are, not as medians.
  int64_t vouchers = 0, again = 0;
  double total = 0;
  for (int r = 0; r < runs; ++r) {
    remove_store(copy);
    // Only the main file is copied, not its log. This relies on the block above having
    // checkpointed the log into that file and closed its pool before the first copy is made.
    fs::copy_file(source, copy);
    // Opened per run and released at the end of the loop body, so the copy is closed before
    // remove_store deletes it. No migration is needed, as the source already had it. Copying and
    // opening stay outside the timed part.
    auto pool = open_pool_at(copy);
    sample(
        [&] {
          auto result = sokara::oversight::service_hub_chay_batch_hach_toan(*pool, msts, clock);
          if (!result) fail(result.error());
          vouchers = result->tong_chung_tu_sinh;
          total = result->tong_tien_toan_bo;
        },
        wall, cpu);
    // Untimed, on the store just posted. The count is not tested here, only printed as "the second
    // time", where 0 is expected.
    auto second = sokara::oversight::service_hub_chay_batch_hach_toan(*pool, msts, clock);
    if (!second) fail(second.error());
    again = second->tong_chung_tu_sinh;
  }
  remove_store(copy);
  remove_store(source);
  std::printf("median of %d runs: wall ms, processor ms of the calling thread\n", runs);
  std::printf(
      "  batch posting, %d companies x %lld invoices %8.1f %8.1f  (%lld vouchers, total %.0f, %lld the second"
      " time; target < 10000)\n",
      kBatchCompanies, static_cast<long long>(kBatchInvoices), median(wall), median(cpu),
      static_cast<long long>(vouchers), total, static_cast<long long>(again));
  return 0;
}

}  // namespace

// Exit status 2 means a wrong command line, 1 a failure reported through fail, and 0 a finished
// run.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: oversight_bench generate|time|radar|batch DIR [RUNS]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const fs::path dir = argv[2];
  if (mode == "generate") return generate(dir);
  // atoi gives 0 for text that is not a number, and max lifts that to 1, so there is at least one
  // sample to take a median of: "abc" and "0" both mean one run, "5" means five.
  if (mode == "time") return time_reports(dir, argc > 3 ? std::max(1, std::atoi(argv[3])) : 7);
  if (mode == "radar") return time_radar(dir, argc > 3 ? std::max(1, std::atoi(argv[3])) : 7);
  // Fewer runs by default than the other modes, because each one copies the whole store and posts
  // it twice.
  if (mode == "batch") return time_batch(dir, argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}

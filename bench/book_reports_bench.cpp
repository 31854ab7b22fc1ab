// The book reports over large generated books: the detailed trial balance of a year, the general ledger of one
// account and the general journal of a month and of an empty one, each through its command as the front end calls
// it, with the reply written, and each printed with its goal. Also the single-run mode
// that a whole-process comparison with `hledger bal` times, and the cross-check of our balances with hledger's.
//
//   book_reports_bench generate DIR [LINES]   books of one company dated 2024 into DIR/sokara.db, DIR/books.journal
//   book_reports_bench time DIR [RUNS]        medians of the reports, in-process, in milliseconds, and of one plain
//                                             SQLite query each of the same figures (which must all be equal; the
//                                             journal beside the query that reads the period's vouchers first and
//                                             the one that reads the company's lines first); books made by an older
//                                             build are migrated first
//   book_reports_bench trial-balance DIR      one detailed trial balance of 2024 (a process to time as a whole)
//   book_reports_bench check DIR              turnover of 2024 per account against `hledger bal`
//   book_reports_bench ledger DIR [RUNS]      the year's general ledger of 642 only, RUNS times (a process to profile)
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "book_reports/commands.h"
#include "book_reports/ledgers.h"
#include "book_reports/trial_balance.h"
#include "book_reports/turnover.h"
#include "core/allocator.h"
#include "db/app_state.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "records/record_text.h"
#include "support/child_process.h"
#include "support/command_runner.h"
#include "support/generated_books.h"

namespace {

using sokara::bench::median;
using sokara::bench::thread_cpu_ms;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* kYear = R"({"mst":"0101234567","tuNgay":"2024-01-01","denNgay":"2024-12-31"})";
const char* kMarch = R"({"mst":"0101234567","tuNgay":"2024-03-01","denNgay":"2024-03-31"})";
const char* kEmptyMonth = R"({"mst":"0101234567","tuNgay":"2025-02-01","denNgay":"2025-02-28"})";
const char* kYearLedger = R"({"mst":"0101234567","taiKhoan":"642","tuNgay":"2024-01-01","denNgay":"2024-12-31"})";

// Processor time of this thread, in milliseconds: on a busy machine it shows what the wall clock of an idle one would.
std::shared_ptr<sokara::AppState> open_state(const fs::path& dir) {
  auto pool = sokara::db::Pool::open((dir / "sokara.db").string());
  if (!pool) {
    std::fprintf(stderr, "%s\n", pool.error().c_str());
    std::exit(1);
  }
  auto state = std::make_shared<sokara::AppState>();
  state->data_dir = dir;
  state->db = *pool;
  return state;
}

int generate(const fs::path& dir, int64_t lines) {
  fs::create_directories(dir);
  fs::remove(dir / "sokara.db");
  auto state = open_state(dir);
  if (auto st = sokara::db::apply_migrations(*state->db); !st) {
    std::fprintf(stderr, "%s\n", st.error().c_str());
    return 1;
  }
  auto conn = state->db->acquire();
  auto started = Clock::now();
  auto books = sokara::testing::generate_books(
      **conn, {.mst = "0101234567", .lines = lines, .first_year = 2024, .years = 1, .seed = 2024});
  if (!books) {
    std::fprintf(stderr, "%s\n", books.error().c_str());
    return 1;
  }
  if (auto st = sokara::testing::write_hledger_journal(**conn, "0101234567", dir / "books.journal"); !st) {
    std::fprintf(stderr, "%s\n", st.error().c_str());
    return 1;
  }
  (void)(*conn)->exec_script("PRAGMA wal_checkpoint(TRUNCATE)");
  std::printf("%lld vouchers, %lld journal lines in %.1f s\n", static_cast<long long>(books->vouchers),
              static_cast<long long>(books->lines), std::chrono::duration<double>(Clock::now() - started).count());
  return 0;
}

// The same figures from one plain SQLite query each over the journal lines joined to their vouchers, summed and
// sorted by SQLite: the detailed trial balance's turnover before and within 2024, and the year's ledger of 642.
// Prints their medians beside ours and fails when a figure differs.
constexpr const char* kPlainTurnover =
    "WITH sides AS ("
    " SELECT b.tk_no AS tk, b.so_tien AS no, 0 AS co, c.ngay_ct AS ngay FROM but_toan b"
    " JOIN chung_tu c ON c.id = b.chung_tu_id WHERE b.mst_cty = ?1 AND b.tk_no IS NOT NULL UNION ALL"
    " SELECT b.tk_co, 0, b.so_tien, c.ngay_ct FROM but_toan b"
    " JOIN chung_tu c ON c.id = b.chung_tu_id WHERE b.mst_cty = ?1 AND b.tk_co IS NOT NULL)"
    " SELECT tk, TOTAL(CASE WHEN ngay < ?2 THEN no END), TOTAL(CASE WHEN ngay < ?2 THEN co END),"
    " TOTAL(CASE WHEN ngay >= ?2 AND ngay <= ?3 THEN no END), TOTAL(CASE WHEN ngay >= ?2 AND ngay <= ?3 THEN co END)"
    " FROM sides GROUP BY tk ORDER BY tk";
// The ledger's rows: each side of a line on the account or one below it (?2 up to ?5, the first number that no longer
// begins with ?2), a line with one account on both sides as its debit only, by date, voucher, line and debit first.
constexpr const char* kPlainLedger =
    "SELECT ngay_ct, so_ct, debit, so_tien, dien_giai FROM ("
    " SELECT ct.ngay_ct, ct.so_ct, 1 AS debit, bt.so_tien, COALESCE(bt.dien_giai, ct.dien_giai) AS dien_giai,"
    " ct.id AS voucher, bt.id AS line FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
    " WHERE bt.mst_cty = ?1 AND bt.tk_no >= ?2 AND bt.tk_no < ?5 AND ct.ngay_ct >= ?3 AND ct.ngay_ct <= ?4"
    " UNION ALL SELECT ct.ngay_ct, ct.so_ct, 0, bt.so_tien, COALESCE(bt.dien_giai, ct.dien_giai), ct.id, bt.id"
    " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE bt.mst_cty = ?1 AND bt.tk_co >= ?2"
    " AND bt.tk_co < ?5 AND bt.tk_no IS NOT bt.tk_co AND ct.ngay_ct >= ?3 AND ct.ngay_ct <= ?4)"
    " ORDER BY ngay_ct, voucher, line, debit DESC";

// The trial balance is held to this many times the plain query's speed, beside its own < 5 ms.
constexpr double kTrialBalanceGoalRatio = 1000;

struct PlainTimes {
  double turnover_ms = 0;
  double ledger_ms = 0;
};

bool compare_with_plain_queries(sokara::AppState& state, int runs, double ours_trial_balance_ms, double ours_ledger_ms,
                                size_t ledger_rows, double ledger_no, double ledger_co) {
  auto conn = state.db->acquire();
  if (!conn) return false;
  std::map<std::string, std::array<double, 4>> plain;  // before debit, before credit, within debit, within credit
  size_t plain_rows = 0;
  double plain_no = 0, plain_co = 0;
  std::vector<double> turnover_ms, ledger_ms;
  for (int r = 0; r <= runs; ++r) {
    auto started = Clock::now();
    auto stmt = (*conn)->prepare(kPlainTurnover);
    if (!stmt || !stmt->bind_all("0101234567", "2024-01-01", "2024-12-31")) return false;
    plain.clear();
    while (true) {
      auto row = stmt->step();
      if (!row) return false;
      if (!*row) break;
      plain[stmt->column_text(0)] = {stmt->column_double(1), stmt->column_double(2), stmt->column_double(3),
                                     stmt->column_double(4)};
    }
    if (r > 0) turnover_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    started = Clock::now();
    auto ledger = (*conn)->prepare(kPlainLedger);
    if (!ledger || !ledger->bind_all("0101234567", "642", "2024-01-01", "2024-12-31", "643")) return false;
    plain_rows = 0;
    plain_no = plain_co = 0;
    while (true) {
      auto row = ledger->step();
      if (!row) return false;
      if (!*row) break;
      ++plain_rows;
      (ledger->column_int64(2) == 1 ? plain_no : plain_co) += ledger->column_double(3);
    }
    if (r > 0) ledger_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  auto ours = sokara::book_reports::opening_and_period_turnover(*state.db, "0101234567", "2024-01-01", "2024-12-31");
  if (!ours) return false;
  std::map<std::string, std::array<double, 4>> mine;
  for (const auto& row : ours->truoc_ky) mine[row.tk][0] = row.tong_no, mine[row.tk][1] = row.tong_co;
  for (const auto& row : ours->trong_ky) mine[row.tk][2] = row.tong_no, mine[row.tk][3] = row.tong_co;
  const bool same_turnover = mine == plain;
  const bool same_ledger = plain_rows == ledger_rows && plain_no == ledger_no && plain_co == ledger_co;
  std::printf("plain SQLite query of the same figures, median ms, beside our command's (ratio plain / ours)\n");
  const double turnover_ratio = median(turnover_ms) / ours_trial_balance_ms;
  std::printf("  %-38s %8.1f %8.1f  %5.1fx  (%zu accounts, %s; goal >= %.0fx the plain query: %s)\n",
              "detailed trial balance, year 2024", median(turnover_ms), ours_trial_balance_ms, turnover_ratio,
              plain.size(), same_turnover ? "every figure equal" : "FIGURES DIFFER", kTrialBalanceGoalRatio,
              turnover_ratio >= kTrialBalanceGoalRatio ? "met" : "not met");
  std::printf("  %-38s %8.1f %8.1f  %5.1fx  (%zu rows, %s)\n", "general ledger of 642, year 2024", median(ledger_ms),
              ours_ledger_ms, median(ledger_ms) / ours_ledger_ms, plain_rows,
              same_ledger ? "every figure equal" : "FIGURES DIFFER");
  return same_turnover && same_ledger;
}

// The ledger of 642 for March 2024 from the plain query beside our command's median (targets: < 20 ms for the month,
// < 100 ms for the year, on a million lines); fails when a row differs.
bool compare_month_ledger(sokara::AppState& state, int runs, double ours_ms) {
  auto conn = state.db->acquire();
  if (!conn) return false;
  std::vector<double> plain_ms;
  std::vector<std::string> plain;
  for (int r = 0; r <= runs; ++r) {
    const auto started = Clock::now();
    auto ledger = (*conn)->prepare(kPlainLedger);
    if (!ledger || !ledger->bind_all("0101234567", "642", "2024-03-01", "2024-03-31", "643")) return false;
    plain.clear();
    while (true) {
      auto row = ledger->step();
      if (!row) return false;
      if (!*row) break;
      plain.push_back(ledger->column_text(1) + "|" + std::to_string(ledger->column_double(3)));
    }
    if (r > 0) plain_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  auto ours = sokara::book_reports::ke_toan_so_cai(*state.db, "0101234567", "642", "2024-03-01", "2024-03-31");
  if (!ours) return false;
  std::vector<std::string> mine;
  for (const auto& row : ours->items) {
    mine.push_back(row.so_ct + "|" + std::to_string(row.phat_sinh_no + row.phat_sinh_co));
  }
  const bool same = mine == plain;
  std::printf("  %-38s %8.1f %8.1f  %5.1fx  (%zu rows, %s; target < 20 ms)\n", "general ledger of 642, March 2024",
              median(plain_ms), ours_ms, median(plain_ms) / ours_ms, plain.size(),
              same ? "every row equal" : "ROWS DIFFER");
  return same;
}

// The journal's rows from two plain queries: from the lines of the company, as the journal read them before, and from
// the vouchers of the period. Both give every row of the journal.
constexpr const char* kJournalColumns =
    "SELECT ct.ngay_ct, ct.so_ct, ct.loai_ct, bt.tk_no, bt.tk_co, bt.so_tien, COALESCE(bt.dien_giai, ct.dien_giai)";
constexpr const char* kJournalLinesFirst =
    " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE bt.mst_cty = ?1 AND ct.ngay_ct >= ?2"
    " AND ct.ngay_ct <= ?3 AND (bt.tk_no IS NOT NULL OR bt.tk_co IS NOT NULL) ORDER BY ct.ngay_ct, ct.id, bt.id";
constexpr const char* kJournalVouchersFirst =
    " FROM chung_tu ct JOIN but_toan bt ON bt.chung_tu_id = ct.id WHERE ct.mst_cty = ?1 AND ct.ngay_ct >= ?2"
    " AND ct.ngay_ct <= ?3 AND bt.mst_cty = ?1 AND (bt.tk_no IS NOT NULL OR bt.tk_co IS NOT NULL)"
    " ORDER BY ct.ngay_ct, ct.id, bt.id";

// One journal row as text, every field, so two reads can be compared whole.
std::string journal_row_text(const sokara::book_reports::DongNhatKy& row) {
  return row.ngay_ct + "|" + row.so_ct + "|" + row.loai_ct + "|" + row.tk_no.value_or("<null>") + "|" +
         row.tk_co.value_or("<null>") + "|" + std::to_string(row.so_tien) + "|" + row.dien_giai.value_or("<null>");
}

// Our command for the journal of a range (the reply written, as the front end receives it) beside the two plain
// queries, interleaved: each round runs the three in an order that turns, and the ratio is the median of the rounds'
// own ratios. Fails when a row differs. The month is held to 1.5 times the vouchers-first query, the empty month to
// 5 ms.
bool compare_journal(sokara::AppState& state, sokara::testing::CommandRunner& runner, int runs, const char* label,
                     const char* from, const char* to) {
  auto conn = state.db->acquire();
  if (!conn) return false;
  const sokara::Json args{{"mst", "0101234567"}, {"tuNgay", from}, {"denNgay", to}};
  std::vector<double> ours_ms, lines_ms, vouchers_ms, ratios;
  std::vector<std::string> plain;
  const auto plain_query = [&](const char* tail) -> std::optional<double> {
    const auto started = Clock::now();
    auto stmt = (*conn)->prepare(std::string(kJournalColumns) + tail);
    if (!stmt || !stmt->bind_all("0101234567", from, to)) return std::nullopt;
    plain.clear();
    while (true) {
      auto row = stmt->step();
      if (!row) return std::nullopt;
      if (!*row) break;
      auto text = [&](int c) { return stmt->is_null(c) ? std::string("<null>") : stmt->column_text(c); };
      plain.push_back(text(0) + "|" + text(1) + "|" + text(2) + "|" + text(3) + "|" + text(4) + "|" +
                      std::to_string(stmt->column_double(5)) + "|" + text(6));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  };
  const auto command = [&]() -> std::optional<double> {
    const auto started = Clock::now();
    auto reply = runner.call("ke_toan_so_nhat_ky", args);
    if (!reply.resolved) return std::nullopt;
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  };
  // Round 0 is not counted: it reads each once.
  for (int r = 0; r <= runs; ++r) {
    double took[3] = {0, 0, 0};  // ours, lines first, vouchers first
    for (int k = 0; k < 3; ++k) {
      const int which = (r + k) % 3;
      const std::optional<double> ms =
          which == 0 ? command() : plain_query(which == 1 ? kJournalLinesFirst : kJournalVouchersFirst);
      if (!ms) return false;
      took[which] = *ms;
    }
    if (r == 0) continue;
    ours_ms.push_back(took[0]);
    lines_ms.push_back(took[1]);
    vouchers_ms.push_back(took[2]);
    ratios.push_back(took[0] / took[2]);
  }
  auto ours = sokara::book_reports::lay_dong_so_nhat_ky(*state.db, "0101234567", from, to);
  if (!ours) return false;
  std::vector<std::string> mine;
  for (const auto& row : *ours) mine.push_back(journal_row_text(row));
  const bool same = mine == plain;
  const bool empty = plain.empty();
  const double ratio = median(ratios);
  const bool met = empty ? median(ours_ms) < 5 : ratio <= 1.5;
  std::printf(
      "  %-38s %8.2f %8.2f  ours / vouchers first, median of the rounds %.2f; lines first %.1f ms (%zu rows, %s;"
      " goal %s: %s)\n",
      label, median(vouchers_ms), median(ours_ms), ratio, median(lines_ms), plain.size(),
      same ? "every row equal" : "ROWS DIFFER", empty ? "< 5 ms" : "<= 1.5x the vouchers-first query",
      met ? "met" : "not met");
  return same;
}

int time_reports(const fs::path& dir, int runs) {
  auto state = open_state(dir);
  // Books generated by an older build first gain what later migrations add, as at the application's start.
  const auto migrating = Clock::now();
  if (auto st = sokara::db::apply_migrations(*state->db); !st) {
    std::fprintf(stderr, "%s\n", st.error().c_str());
    return 1;
  }
  if (const double took = std::chrono::duration<double, std::milli>(Clock::now() - migrating).count(); took >= 1) {
    std::printf("migrated to schema version %d in %.0f ms\n", sokara::db::kLatestSchemaVersion, took);
  }
  sokara::testing::CommandRunner runner(sokara::book_reports::commands(), state);
  // The goal of a case in milliseconds, or 0 where its goal is a ratio printed with its comparison below.
  struct Case {
    const char* label;
    const char* command;
    std::string args;
    double goal_ms;
  };
  const std::vector<Case> cases = {
      {"detailed trial balance, year 2024", "ke_toan_bang_can_doi_tai_khoan_chi_tiet", kYear, 5},
      {"trial balance, year 2024", "ke_toan_can_doi_tai_khoan", kYear, 5},
      {"tax-filing XML, year 2024", "ke_toan_bctc_xml", R"({"mst":"0101234567","nam":2024})", 0},
      {"general ledger of 642, year 2024", "ke_toan_so_cai", kYearLedger, 100},
      {"general ledger of 642, March 2024", "ke_toan_so_cai",
       R"({"mst":"0101234567","taiKhoan":"642","tuNgay":"2024-03-01","denNgay":"2024-03-31"})", 20},
      {"general journal, March 2024", "ke_toan_so_nhat_ky", kMarch, 0},
      {"general journal, an empty month", "ke_toan_so_nhat_ky", kEmptyMonth, 5},
  };
  std::printf(
      "median of %d runs after the first call: wall ms, processor ms of the calling thread, the first call's wall"
      " ms (reply bytes)\n",
      runs);
  std::map<std::string, double> medians;  // the first case of each command: the year
  for (const auto& c : cases) {
    std::vector<double> ms, cpu;
    size_t bytes = 0;
    double first_ms = 0;
    for (int r = 0; r <= runs; ++r) {
      auto started = Clock::now();
      const double cpu_started = thread_cpu_ms();
      auto reply = runner.call(c.command, sokara::Json::parse(c.args));
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      const double cpu_took = thread_cpu_ms() - cpu_started;
      if (!reply.resolved) {
        std::fprintf(stderr, "%s: %s\n", c.command, reply.text.c_str());
        return 1;
      }
      bytes = reply.text.size();
      if (r > 0) {
        ms.push_back(took);
        cpu.push_back(cpu_took);
      } else {
        first_ms = took;
      }
    }
    std::printf("  %-38s %8.1f %8.1f %8.1f  (%zu)", c.label, median(ms), median(cpu), first_ms, bytes);
    if (c.goal_ms > 0) std::printf("  goal < %.0f ms: %s", c.goal_ms, median(ms) < c.goal_ms ? "met" : "not met");
    std::printf("\n");
    if (!medians.contains(c.command)) medians[c.command] = median(ms);
    medians[c.label] = median(ms);
  }
  // Where the ledger's time goes: its rows without the reply.
  std::vector<double> ms;
  sokara::book_reports::AccountLedger ledger;
  for (int r = 0; r <= runs; ++r) {
    auto started = Clock::now();
    auto read = sokara::book_reports::ke_toan_so_cai(*state->db, "0101234567", "642", "2024-01-01", "2024-12-31");
    if (!read) return 1;
    if (r > 0) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    ledger = std::move(*read);
  }
  const size_t rows = ledger.items.size();
  std::printf("  %-38s %8.1f  (%zu rows)\n", "  its rows alone, no reply", median(ms), rows);
  // Its reply alone, from the same rows: written straight from the record (as the command writes it) beside the
  // record's JSON tree built and then written; the bytes must be equal.
  std::vector<double> direct_ms, tree_ms;
  std::string direct, tree;
  for (int r = 0; r <= runs; ++r) {
    auto started = Clock::now();
    direct = sokara::records::write_api_response_json(sokara::records::api_ok_written(ledger));
    const auto between = Clock::now();
    tree = sokara::records::write_api_response_json(sokara::records::api_ok_record(ledger));
    if (r > 0) {
      direct_ms.push_back(std::chrono::duration<double, std::milli>(between - started).count());
      tree_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - between).count());
    }
  }
  std::printf("  %-38s %8.1f %8.1f  %5.1fx  (tree / written straight; %zu bytes, %s)\n",
              "  its reply alone: tree, written straight", median(tree_ms), median(direct_ms),
              median(tree_ms) / median(direct_ms), direct.size(), direct == tree ? "bytes equal" : "BYTES DIFFER");
  if (direct != tree) return 1;
  if (!compare_with_plain_queries(*state, runs, medians["ke_toan_bang_can_doi_tai_khoan_chi_tiet"],
                                  medians["ke_toan_so_cai"], rows, ledger.tong_no, ledger.tong_co)) {
    return 1;
  }
  if (!compare_month_ledger(*state, runs, medians["general ledger of 642, March 2024"])) return 1;
  std::printf(
      "the journal from the plain queries, interleaved with our command: vouchers first, median ms, beside our"
      " command's (the lines-first query is how the journal read before)\n");
  const bool march = compare_journal(*state, runner, runs, "general journal, March 2024", "2024-03-01", "2024-03-31");
  const bool empty =
      compare_journal(*state, runner, runs, "general journal, an empty month", "2025-02-01", "2025-02-28");
  return march && empty ? 0 : 1;
}

int year_ledgers(const fs::path& dir, int runs) {
  auto state = open_state(dir);
  sokara::testing::CommandRunner runner(sokara::book_reports::commands(), state);
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    const auto started = Clock::now();
    auto reply = runner.call("ke_toan_so_cai", sokara::Json::parse(kYearLedger));
    if (!reply.resolved) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::printf("general ledger of 642, year 2024: median %.1f ms of %d\n", median(ms), runs);
  return 0;
}

int one_trial_balance(const fs::path& dir) {
  auto state = open_state(dir);
  sokara::testing::CommandRunner runner(sokara::book_reports::commands(), state);
  auto reply = runner.call("ke_toan_bang_can_doi_tai_khoan_chi_tiet", sokara::Json::parse(kYear));
  std::printf("%zu\n", reply.text.size());
  return reply.resolved ? 0 : 1;
}

// "account","amount" rows of `hledger bal -O csv`.
std::map<std::string, double> hledger_rows(const std::string& csv) {
  std::map<std::string, double> out;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const auto comma = line.find("\",\"");
    if (comma == std::string::npos) continue;
    out[line.substr(1, comma - 1)] = std::stod(line.substr(comma + 3, line.size() - comma - 4));
  }
  return out;
}

int check(const fs::path& dir) {
  auto state = open_state(dir);
  auto ours = sokara::book_reports::ke_toan_can_doi_tai_khoan(*state->db, "0101234567", "2024-01-01", "2024-12-31");
  if (!ours) return 1;
  int mismatches = 0;
  for (const char* side : {"amt:>0", "amt:<0"}) {
    auto out = sokara::testing::run_process({"hledger", "-f", (dir / "books.journal").string(), "bal", "-b",
                                             "2024-01-01", "-e", "2025-01-01", side, "-O", "csv", "--no-total"});
    if (out.exit_code != 0) {
      std::fprintf(stderr, "%s\n", out.output.c_str());
      return 1;
    }
    auto theirs = hledger_rows(out.output);
    for (const auto& row : ours->items) {
      const double mine = side[4] == '>' ? row.phat_sinh_no : -row.phat_sinh_co;
      const double other = theirs.contains(row.tai_khoan) ? theirs[row.tai_khoan] : 0;
      if (mine != other) {
        ++mismatches;
        std::printf("%s %s: ours %.2f, hledger %.2f\n", row.tai_khoan.c_str(), side, mine, other);
      }
      theirs.erase(row.tai_khoan);
    }
    mismatches += static_cast<int>(theirs.size());
  }
  std::printf("%zu accounts, %d differences\n", ours->items.size(), mismatches);
  return mismatches == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the application's server sets it, so that large replies are made and given back as there.
  (void)sokara::fix_allocator_thresholds();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 3) {
    std::fprintf(stderr, "usage: book_reports_bench generate|time|trial-balance|check|ledger DIR [N]\n");
    return 2;
  }
  const fs::path dir = argv[2];
  if (mode == "generate") return generate(dir, argc > 3 ? std::atoll(argv[3]) : 1'000'000);
  if (mode == "time") return time_reports(dir, argc > 3 ? std::max(1, std::atoi(argv[3])) : 7);
  if (mode == "trial-balance") return one_trial_balance(dir);
  if (mode == "check") return check(dir);
  if (mode == "ledger") return year_ledgers(dir, argc > 3 ? std::max(1, std::atoi(argv[3])) : 20);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}

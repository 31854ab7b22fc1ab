// Banking at the sizes the targets name: importing a 100,000-line bank statement, and the reconciliation
// suggestions for 200 unreconciled transactions against 500 generated invoices (the two reads and the matching, and
// the matching alone). Prints medians in milliseconds. `banking_bench million` imports a statement of a million lines
// within the import's size limit instead, and prints its time and the memory it took beside the statement's size.
#include <fmt/format.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "banking/reconciliation.h"
#include "banking/statement_import.h"
#include "banking/statement_lines.h"
#include "bench_timing.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "support/invoice_data.h"

namespace {

using sokara::bench::median;
using sokara::bench::thread_cpu_ms;

using Clock = std::chrono::steady_clock;
constexpr int kStatementLines = 100000;

// Wall time of `fn` in milliseconds; its processor time goes to `cpu` when given (on a busy machine the wall time
// also counts the waits for a processor).
template <class Fn>
double timed(Fn fn, std::vector<double>* cpu = nullptr) {
  const double cpu_started = thread_cpu_ms();
  auto started = Clock::now();
  fn();
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (cpu) cpu->push_back(thread_cpu_ms() - cpu_started);
  return wall;
}

// Grouped thousands as a bank writes them: 12.345.000 (or 12,345,000 with `mark` ',').
std::string grouped(long value, char mark = '.') {
  if (value < 0) return "-" + grouped(-value, mark);
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += mark;
    out += digits[i];
  }
  return out;
}

// A statement of `lines` transactions in the bank's six-column layout, a title and the header first, Vietnamese
// descriptions; one line in five has its description and amounts quoted, the description holding the separator.
std::string statement(int lines) {
  static const char* kWhat[] = {"CK thanh toán HĐ {:07d} CÔNG TY TNHH MINH AN", "Trả tiền hàng cho 0312345678 HĐ {}",
                                "Phí quản lý tài khoản tháng {}", "Nhận tiền khách hàng theo HĐ {:07d}",
                                "Lãi nhập gốc kỳ {}"};
  std::string out = "SAO KÊ TÀI KHOẢN 0071000123456\r\nNgày GD;Số CT;Diễn giải;Ghi nợ;Ghi có;Số dư\r\n";
  out.reserve(static_cast<size_t>(lines) * 110);
  long balance = 500000000;
  for (int i = 0; i < lines; ++i) {
    const int day = 1 + i % 28, month = 1 + (i / 28) % 12;
    const long amount = 10000 + (i * 7919L) % 90000000;
    const bool out_going = i % 3 != 0;
    balance += out_going ? -amount : amount;
    const std::string what = fmt::format(fmt::runtime(kWhat[i % 5]), i);
    if (i % 5 == 4) {
      out += fmt::format("2024-{:02d}-{:02d};FT24{:06d};\"{}; lần {}\";\"{}\";\"{}\";\"{},00\"\n", month, day, i, what,
                         i, out_going ? grouped(amount) : "0", out_going ? "0" : grouped(amount), grouped(balance));
    } else {
      out += fmt::format("{:02d}/{:02d}/2024;FT24{:06d};{};{};{};{},00\r\n", day, month, i, what,
                         out_going ? grouped(amount) : "0", out_going ? "0" : grouped(amount), grouped(balance));
    }
  }
  return out;
}

std::shared_ptr<sokara::db::Pool> fresh_pool(const std::filesystem::path& path) {
  auto pool = sokara::db::Pool::open(path.string());
  if (!pool || !sokara::db::apply_migrations(**pool)) return nullptr;
  return *pool;
}

// The generated invoices of one company (500, both directions) and 200 unreconciled transactions: every other one
// pays or collects one of the invoices (its amount 30 đồng off, its number in the description), the rest name none.
std::optional<std::string> fill_reconciliation(sokara::db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return std::nullopt;
  sokara::testing::InvoiceDataOptions options;
  options.seed = 20;
  options.invoices_per_company = 500;
  options.detail_share = 0;
  auto companies = sokara::testing::generate_invoices(**conn, options);
  if (!companies || companies->empty()) return std::nullopt;
  const std::string mst = companies->front().mst;
  auto invoices = (*conn)->prepare("SELECT chieu, so_hd, tong_tien FROM hoa_don WHERE mst_cty = ? ORDER BY id");
  if (!invoices || !invoices->bind_all(mst)) return std::nullopt;
  std::vector<std::tuple<std::string, std::string, double>> rows;
  for (auto more = invoices->step(); more && *more; more = invoices->step()) {
    rows.emplace_back(invoices->column_text(0), invoices->column_text(1), invoices->column_double(2));
  }
  if (rows.size() < 400) return std::nullopt;
  for (int i = 0; i < 200; ++i) {
    const auto& [chieu, so_hd, tong_tien] = rows[static_cast<size_t>(i) * 2];
    const bool pays = i % 2 == 0;
    const bool received = chieu == "ban_ra";
    const double amount = pays ? tong_tien + 30 : 1000000.0 + i * 12345;
    const std::string description =
        pays ? fmt::format("CK thanh toan HD {} theo hop dong", so_hd) : fmt::format("Chuyen tien noi bo lan {}", i);
    auto added = (*conn)->execute(
        "INSERT INTO giao_dich_ngan_hang (ngan_hang, so_tai_khoan, chu_tai_khoan, ngay_gd, dien_giai, phat_sinh_no,"
        " phat_sinh_co, mst_cty) VALUES ('VCB', '0071000123456', 'CTY A', date('2024-03-01', ?), ?, ?, ?, ?)",
        fmt::format("+{} days", i % 30), description, received ? 0.0 : amount, received ? amount : 0.0, mst);
    if (!added) return std::nullopt;
  }
  return mst;
}

// The process's resident memory now ("VmRSS") or at its peak ("VmHWM"), in kB.
long memory_kb(const char* which) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, which, std::strlen(which)) == 0) kb = std::atol(line + std::strlen(which) + 1);
  }
  std::fclose(status);
  return kb;
}

// A million receipts and payments, one short line each, under a header: the longest statement the limit lets in.
int million(const std::filesystem::path& root) {
  constexpr long kLines = 1'000'000;
  std::string text = "Ngày;Diễn giải;Số tiền\n";
  text.reserve(sokara::banking::kMaxStatementBytes);
  long received = 0;
  for (long i = 1; i <= kLines; ++i) {
    const long amount = 1000 + i % 90000;
    const bool out = i % 3 == 0;
    if (!out) received += amount;
    text += fmt::format("{:02d}/{:02d}/2024;CK {};{}{}\n", 1 + i % 28, 1 + i / 28 % 12, i, out ? "-" : "", amount);
  }
  if (text.size() > sokara::banking::kMaxStatementBytes) {
    std::printf("the statement is larger than the import's limit\n");
    return 1;
  }
  sokara::banking::ImportSaoKeInput input{"0101", "Vietcombank", "0071000123456", "CÔNG TY TNHH ABC", std::move(text)};
  auto pool = fresh_pool(root / "million.db");
  if (!pool) return 1;
  const long before = memory_kb("VmRSS:");
  // Resets the peak to what is resident now (Linux: "5" to clear_refs).
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
  bool ok = false;
  std::string message;
  const double ms = timed([&] {
    auto reply = sokara::banking::ke_toan_import_sao_ke_ngan_hang(*pool, input);
    ok = reply.ok() && reply->success && reply->data["imported"] == kLines;
    if (reply.ok()) message = reply->success ? std::string(reply->data["message"]) : reply->error.value_or("");
  });
  const long peak = memory_kb("VmHWM:");
  // What the table holds, read back by SQL: every line, and the money received as the statement adds it up.
  bool stored = false;
  if (auto conn = pool->acquire()) {
    if (auto sum = (*conn)->prepare("SELECT COUNT(*), SUM(phat_sinh_co) FROM giao_dich_ngan_hang")) {
      auto more = sum->step();
      stored =
          more && *more && sum->column_int64(0) == kLines && sum->column_double(1) == static_cast<double>(received);
    }
  }
  pool.reset();
  std::filesystem::remove_all(root);
  if (!ok || !stored) {
    std::printf("import failed: %s\n", message.c_str());
    return 1;
  }
  std::printf(
      "import of a %ld-line statement (%.1f MB): %.0f ms; resident before %.1f MB, peak during %.1f MB "
      "(%.1f MB above, %.2f x the statement)\n",
      kLines, input.csv_content.size() / 1e6, ms, before / 1e3, peak / 1e3, (peak - before) / 1e3,
      (peak - before) * 1e3 / static_cast<double>(input.csv_content.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sokara-banking-bench-XXXXXX").string();
  if (argc > 1 && std::string_view(argv[1]) == "million") return million(::mkdtemp(pattern.data()));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::filesystem::path root = ::mkdtemp(pattern.data());

  sokara::banking::ImportSaoKeInput input{"0101", "Vietcombank", "0071000123456", "CÔNG TY TNHH ABC",
                                          statement(kStatementLines)};
  std::vector<double> imports, import_cpu;
  for (int r = 0; r < runs; ++r) {
    auto pool = fresh_pool(root / fmt::format("import-{}.db", r));
    if (!pool) {
      std::printf("set-up failed\n");
      return 1;
    }
    bool ok = false;
    imports.push_back(timed(
        [&] {
          auto reply = sokara::banking::ke_toan_import_sao_ke_ngan_hang(*pool, input);
          ok = reply.ok() && reply->success && reply->data["imported"] == kStatementLines;
          if (!ok && reply.ok()) {
            const std::string said = reply->success ? std::string(reply->data["message"]) : reply->error.value_or("");
            std::printf("%s\n", said.substr(0, 600).c_str());  // the lines it could not read, to mend the bench
          }
        },
        &import_cpu));
    if (!ok) {
      std::printf("import failed\n");
      return 1;
    }
  }

  // Reading the lines alone, without the database.
  std::vector<double> reading;
  for (int r = 0; r < runs; ++r) {
    reading.push_back(timed([&] {
      size_t start = 0, rows = 0;
      const std::string& text = input.csv_content;
      while (start < text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        rows += sokara::banking::read_statement_line(std::string_view(text).substr(start, end - start)).kind ==
                sokara::banking::LineReading::Kind::Transaction;
        start = end + 1;
      }
      if (rows != kStatementLines) std::printf("read %zu lines\n", rows);
    }));
  }

  auto pool = fresh_pool(root / "reconcile.db");
  const auto mst = pool ? fill_reconciliation(*pool) : std::nullopt;
  if (!mst) {
    std::printf("set-up failed\n");
    return 1;
  }
  std::vector<double> reconcile, reconcile_cpu, matching;
  size_t matched = 0;
  for (int r = 0; r < runs * 5; ++r) {
    reconcile.push_back(timed(
        [&] {
          auto got = sokara::banking::ke_toan_doi_soat_ngan_hang(*pool, *mst);
          matched = got ? std::count_if(got->begin(), got->end(), [](const auto& s) { return s.da_khop; }) : 0;
        },
        &reconcile_cpu));
  }
  // The matching alone, on rows read once.
  auto conn = pool->acquire();
  auto rows = conn ? sokara::banking::read_reconciliation_data(**conn, *mst)
                   : sokara::Result<sokara::banking::ReconciliationData>(conn.err());
  if (!rows) {
    std::printf("set-up failed\n");
    return 1;
  }
  for (int r = 0; r < runs * 5; ++r) {
    matching.push_back(timed([&] { (void)sokara::banking::suggest_reconciliations(rows->giao_dich, rows->hoa_don); }));
  }
  std::filesystem::remove_all(root);

  std::printf("banking, median of %d runs (reconciliation: %d runs)\n", runs, runs * 5);
  std::printf("  import of a %d-line statement (%.1f MB):       %8.1f ms (processor %.1f ms)\n", kStatementLines,
              input.csv_content.size() / 1e6, median(imports), median(import_cpu));
  std::printf("  reading the same lines alone (no database):      %8.1f ms\n", median(reading));
  std::printf("  reconciliation, 200 transactions x 500 invoices: %8.2f ms (processor %.2f ms; %zu matched)\n",
              median(reconcile), median(reconcile_cpu), matched);
  std::printf("  the matching alone:                               %8.2f ms\n", median(matching));
  return 0;
}

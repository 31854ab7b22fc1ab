// The invoice register over one company's generated invoices (default one million): keyset pages, the first page
// with its count, full-text searches, invoice detail, newest invoices and the invoice question, each called through
// the command layer (argument reading, the read, the reply text). Prints medians in milliseconds beside the targets:
// wall time, and the calling thread's CPU time, which a busy shared machine inflates far less.
//
//   invoices_bench [--db PATH] [--invoices N] [--seed S] [--runs N] [--only keyset|first|search|detail|question]
// The database is generated once at PATH (default: under the temporary folder, named by size and seed) and reused.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "db/app_state.h"
#include "db/fts_tokens.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "db/rows.h"
#include "invoices/commands.h"
#include "invoices/search.h"
#include "support/command_runner.h"
#include "support/invoice_data.h"

namespace {

using sokara::bench::median;
using sokara::bench::thread_cpu_ms;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sokara::Json;

double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

struct Bench {
  sokara::testing::CommandRunner& runner;
  std::vector<double> cpu;  // CPU milliseconds of the calls timed since the last report

  // Milliseconds of one call (the call runs on this thread); stops the program when the call is rejected.
  double time(const char* name, const Json& args, std::string* reply_text = nullptr) {
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    sokara::Reply reply = runner.call(name, args);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    cpu.push_back(thread_cpu_ms() - cpu_start);
    if (!reply.resolved) {
      std::fprintf(stderr, "%s bị từ chối: %s\n", name, reply.text.c_str());
      std::exit(1);
    }
    if (reply_text) *reply_text = std::move(reply.text);
    return ms;
  }
};

Bench* current = nullptr;

// One line: the median and 95th percentile of the wall times, the median CPU time of the same calls.
void report(const char* what, const std::vector<double>& samples, const char* target) {
  std::printf("  %-50s median %8.3f ms  p95 %8.3f ms  cpu %8.3f ms  (%zu runs)%s%s\n", what, median(samples),
              p95(samples), median(current->cpu), samples.size(), target[0] ? "  target " : "", target);
  current->cpu.clear();
}

// The same with a goal on the median and the 95th percentile, and whether it is met.
void report_goal(const char* what, const std::vector<double>& samples, double p50_goal_ms, double p95_goal_ms) {
  const std::string target =
      fmt::format("p50 < {:.0f} ms, p95 < {:.0f} ms: {}", p50_goal_ms, p95_goal_ms,
                  median(samples) < p50_goal_ms && p95(samples) < p95_goal_ms ? "met" : "not met");
  report(what, samples, target.c_str());
}

struct Cursor {
  std::string ngay_hd;
  int64_t id = 0;
  static constexpr const char* kRecordName = "Cursor";
  static auto fields() {
    return std::make_tuple(sokara::records::field("ngay_hd", &Cursor::ngay_hd),
                           sokara::records::field("id", &Cursor::id));
  }
};

struct Term {
  std::string term;
  static constexpr const char* kRecordName = "Term";
  static auto fields() { return std::make_tuple(sokara::records::field("term", &Term::term)); }
};

struct Sample {
  int64_t id = 0;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::optional<std::string> ma_cqt;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "Sample";
  static auto fields() {
    using S = Sample;
    return std::make_tuple(sokara::records::field("id", &S::id), sokara::records::field("so_hd", &S::so_hd),
                           sokara::records::field("ky_hieu_hd", &S::ky_hieu_hd),
                           sokara::records::field("mst_nguoi_ban", &S::mst_nguoi_ban),
                           sokara::records::field("ten_nguoi_ban", &S::ten_nguoi_ban),
                           sokara::records::field("ma_cqt", &S::ma_cqt),
                           sokara::records::field("tong_tien", &S::tong_tien));
  }
};

// The previous build's expression: each prefix that begins at most 16 words of the index spelled out as those words,
// listed from the word table that counts each word's invoices as it lists it.
std::string previous_expression(sokara::db::Connection& conn, const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    std::string term = word + "*";
    auto tokens = sokara::db::fts_query_tokens(conn, word);
    if (tokens && tokens->size() == 1 && !tokens->front().empty() &&
        static_cast<unsigned char>(tokens->front().back()) != 0xFF) {
      std::string after = tokens->front();
      after.back() = static_cast<char>(static_cast<unsigned char>(after.back()) + 1);
      auto found = sokara::db::query_all<Term>(
          conn, "SELECT term FROM hoa_don_fts_tu WHERE term >= ? AND term < ? LIMIT 17", tokens->front(), after);
      if (found && !found->empty() && found->size() <= 16) {
        term.clear();
        for (const Term& t : *found) term += (term.empty() ? "(\"" : " OR \"") + t.term + "\"";
        term += ")";
      }
    }
    out += (out.empty() ? "" : " AND ") + term;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t invoices = 1'000'000;
  uint64_t seed = 1;
  int runs = 21;
  std::string path;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--db") path = argv[i + 1];
    if (key == "--invoices") invoices = std::atoll(argv[i + 1]);
    if (key == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    if (key == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (key == "--only") only = argv[i + 1];
  }
  if (path.empty()) {
    path = (fs::temp_directory_path() /
            ("sokara-invoices-" + std::to_string(invoices) + "-seed" + std::to_string(seed) + ".db"))
               .string();
  }

  const bool fresh = !fs::exists(path);
  auto pool = sokara::db::Pool::open(path);
  if (!pool) {
    std::fprintf(stderr, "không mở được cơ sở dữ liệu: %s\n", pool.error().c_str());
    return 1;
  }
  std::string mst;
  if (fresh) {
    if (auto st = sokara::db::apply_migrations(**pool); !st) {
      std::fprintf(stderr, "không tạo được lược đồ: %s\n", st.error().c_str());
      return 1;
    }
    sokara::testing::InvoiceDataOptions options;
    options.seed = seed;
    options.invoices_per_company = invoices;
    options.undated_share = 0.001;
    options.bulk = true;
    options.progress = [invoices](int64_t written) {
      if (written % 50000 == 0 || written == invoices) {
        std::fprintf(stderr, "\rtạo dữ liệu: %lld/%lld hóa đơn", static_cast<long long>(written),
                     static_cast<long long>(invoices));
      }
    };
    const auto start = Clock::now();
    auto conn = (*pool)->acquire();
    auto companies = sokara::testing::generate_invoices(**conn, options);
    if (!companies) {
      std::fprintf(stderr, "\nkhông ghi được dữ liệu: %s\n", companies.error().c_str());
      fs::remove(path);
      return 1;
    }
    (void)(*conn)->exec_script("PRAGMA wal_checkpoint(TRUNCATE); ANALYZE;");
    std::fprintf(stderr, "\ndữ liệu tạo trong %.1f s: %s\n",
                 std::chrono::duration<double>(Clock::now() - start).count(), path.c_str());
  } else {
    // A database made by an older build is brought to this build's schema first; the time is reported.
    const auto start = Clock::now();
    if (auto st = sokara::db::apply_migrations(**pool); !st) {
      std::fprintf(stderr, "không nâng được lược đồ: %s\n", st.error().c_str());
      return 1;
    }
    std::printf("schema brought to version %d in %.1f s\n", sokara::db::kLatestSchemaVersion,
                std::chrono::duration<double>(Clock::now() - start).count());
  }
  {
    auto conn = (*pool)->acquire();
    auto stmt = (*conn)->prepare("SELECT mst_cty, COUNT(*) FROM hoa_don GROUP BY mst_cty ORDER BY 2 DESC LIMIT 1");
    if (!stmt || !*stmt->step()) {
      std::fprintf(stderr, "cơ sở dữ liệu không có hóa đơn: %s\n", path.c_str());
      return 1;
    }
    mst = stmt->column_text(0);
    invoices = stmt->column_int64(1);
  }

  auto state = std::make_shared<sokara::AppState>();
  state->db = *pool;
  sokara::testing::CommandRunner runner(sokara::invoices::commands(), state);
  Bench bench{runner, {}};
  current = &bench;

  // Samples taken once: cursors spread over the whole range, and real invoices to look for.
  std::vector<Cursor> cursors;
  std::vector<Sample> samples;
  {
    auto conn = (*pool)->acquire();
    auto c = sokara::db::query_all<Cursor>(
        **conn, "SELECT ngay_hd, id FROM hoa_don WHERE mst_cty = ? AND ngay_hd IS NOT NULL AND id % 997 = 0 LIMIT 400",
        mst);
    auto s = sokara::db::query_all<Sample>(
        **conn,
        "SELECT id, so_hd, ky_hieu_hd, mst_nguoi_ban, ten_nguoi_ban, ma_cqt, tong_tien FROM hoa_don "
        "WHERE mst_cty = ? AND chieu = 'mua_vao' AND id % 4999 = 0 LIMIT 100",
        mst);
    if (!c || !s || c->empty() || s->empty()) {
      std::fprintf(stderr, "không lấy được mẫu\n");
      return 1;
    }
    cursors = std::move(*c);
    samples = std::move(*s);
  }

  std::printf("invoice register, company %s with %lld invoices (%s)\n", mst.c_str(), static_cast<long long>(invoices),
              path.c_str());

  auto page_params = [&](const char* loai) {
    return Json{
        {"mst", mst}, {"tu_ngay", "2000-01-01"}, {"den_ngay", "2099-12-31"}, {"loai", loai}, {"page_size", 100}};
  };

  auto wanted = [&](const char* section) { return only.empty() || only == section; };

  // Keyset pages of 100.
  for (const char* loai : {"ca_hai", "mua_vao"}) {
    if (!wanted("keyset")) break;
    std::vector<double> t;
    bench.time("lay_hoa_don_phan_trang", {{"params", page_params(loai)}});
    bench.cpu.clear();
    for (const Cursor& c : cursors) {
      Json params = page_params(loai);
      params["cursor_ngay"] = c.ngay_hd;
      params["cursor_id"] = c.id;
      t.push_back(bench.time("lay_hoa_don_phan_trang", {{"params", params}}));
    }
    report((std::string("keyset page of 100, loai ") + loai).c_str(), t, "< 5 ms");
  }

  // First pages with their count.
  struct FirstPage {
    const char* what;
    Json extra;
  };
  const std::vector<FirstPage> first_pages = {
      {"first page + count, both directions, all dates", Json::object()},
      {"first page + count, purchases", {{"loai", "mua_vao"}}},
      {"first page + count, one month", {{"tu_ngay", "2024-03-01"}, {"den_ngay", "2024-03-31"}}},
      {"first page + count, status \"Hóa đơn mới\"", {{"trang_thai", "Hóa đơn mới"}}},
  };
  for (const FirstPage& f : first_pages) {
    if (!wanted("first")) break;
    Json params = page_params("ca_hai");
    for (auto& [k, v] : f.extra.items()) params[k] = v;
    std::vector<double> t;
    bench.time("lay_hoa_don_phan_trang", {{"params", params}});
    bench.cpu.clear();
    for (int i = 0; i < runs; ++i) t.push_back(bench.time("lay_hoa_don_phan_trang", {{"params", params}}));
    report(f.what, t, "< 150 ms");
  }

  // Full-text searches (the first page of 50 with the total), by what users type, each kind beside two earlier ways
  // of answering it, run on a connection of the same pool right after it: the previous build's pass (its spelled-out
  // words, listed as it listed them, every company's matches joined to the narrow search index by id, each match's
  // company, direction and date read; its page's rows not read) and the first build's query (the full-text matches
  // joined to the invoice rows, counted and ordered by SQLite).
  struct Query {
    const char* what;
    std::vector<std::string> texts;
  };
  std::vector<Query> queries = {{"search: supplier tax code prefix (7 digits)", {}},
                                {"search: supplier tax code", {}},
                                {"search: invoice number and series", {}},
                                {"search: invoice number", {}},
                                {"search: series", {}},
                                {"search: authority code prefix", {}},
                                {"search: supplier name words", {}},
                                {"search: amount", {}}};
  for (const Sample& s : samples) {
    queries[0].texts.push_back(s.mst_nguoi_ban.substr(0, 7));
    queries[1].texts.push_back(s.mst_nguoi_ban);
    queries[2].texts.push_back(s.so_hd + " " + s.ky_hieu_hd);
    queries[3].texts.push_back(s.so_hd);
    queries[4].texts.push_back(s.ky_hieu_hd);
    if (s.ma_cqt) queries[5].texts.push_back(s.ma_cqt->substr(0, 10));
    // The distinctive last two words of the name ("Minh Phát"), as a user types a partner's name.
    const std::string& n = s.ten_nguoi_ban;
    const size_t last = n.rfind(' ');
    const size_t before = last == std::string::npos ? std::string::npos : n.rfind(' ', last - 1);
    queries[6].texts.push_back(before == std::string::npos ? n : n.substr(before + 1));
    // The total as a user types it, without separators.
    queries[7].texts.push_back(std::to_string(static_cast<int64_t>(s.tong_tien)));
  }
  const std::string before_sql =
      "SELECT h.id AS id, COUNT(*) OVER () AS n FROM hoa_don_fts f JOIN hoa_don h ON h.id = f.rowid"
      " WHERE (hoa_don_fts MATCH ?) AND (h.mst_cty = ?) AND (h.ngay_hd IS NULL OR (h.ngay_hd >= '2000-01-01'"
      " AND h.ngay_hd <= '2099-12-31')) ORDER BY h.ngay_hd DESC, h.id DESC LIMIT 50 OFFSET 0";
  const std::string previous_sql =
      "SELECT h.id, h.ngay_hd FROM hoa_don_fts f JOIN hoa_don h INDEXED BY idx_hoa_don_tim_kiem ON h.id = f.rowid"
      " WHERE (hoa_don_fts MATCH ?) AND (h.mst_cty = ?) AND (h.ngay_hd IS NULL OR (h.ngay_hd >= '2000-01-01'"
      " AND h.ngay_hd <= '2099-12-31'))";
  std::vector<double> all_searches;
  std::vector<double> all_searches_cpu;
  for (const Query& q : queries) {
    if (!wanted("search")) break;
    std::vector<double> t;
    std::vector<double> t_previous;
    std::vector<double> t_before;
    for (const std::string& text : q.texts) {
      t.push_back(bench.time("search_hoa_don", {{"params", {{"mst", mst}, {"query", text}}}}));
      const std::string expression = sokara::invoices::tao_truy_van_fts_hoa_don(text);
      if (expression.empty()) continue;
      auto conn = (*pool)->acquire();
      {
        const auto start = Clock::now();
        const std::string spelled = previous_expression(**conn, sokara::invoices::tach_tu_khoa_fts(text));
        auto stmt = (*conn)->prepare(previous_sql);
        if (!stmt || !stmt->bind_all(spelled, mst)) {
          std::fprintf(stderr, "truy vấn trước thất bại\n");
          return 1;
        }
        for (;;) {
          auto row = stmt->step();
          if (!row) {
            std::fprintf(stderr, "truy vấn trước thất bại: %s\n", row.error().c_str());
            return 1;
          }
          if (!*row) break;
          // What each match gave the previous pass: its id and its date.
          (void)stmt->column_int64(0);
          (void)stmt->column_text_view(1);
        }
        t_previous.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      const auto start = Clock::now();
      auto rows =
          sokara::db::query_all<Cursor>(**conn, "SELECT '' AS ngay_hd, id FROM (" + before_sql + ")", expression, mst);
      t_before.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!rows) {
        std::fprintf(stderr, "truy vấn cũ thất bại: %s\n", rows.error().c_str());
        return 1;
      }
    }
    all_searches.insert(all_searches.end(), t.begin(), t.end());
    all_searches_cpu.insert(all_searches_cpu.end(), bench.cpu.begin(), bench.cpu.end());
    report_goal(q.what, t, 10, 30);
    {
      // The slowest queries of the kind, which its p95 is made of.
      std::vector<std::pair<double, std::string>> slowest;
      for (size_t i = 0; i < t.size(); ++i) slowest.emplace_back(t[i], q.texts[i]);
      std::sort(slowest.rbegin(), slowest.rend());
      std::string line;
      for (size_t i = 0; i < std::min<size_t>(3, slowest.size()); ++i) {
        line += (i ? ", \"" : "\"") + slowest[i].second + "\" " + std::to_string(slowest[i].first).substr(0, 5) + " ms";
      }
      std::printf("    slowest: %s\n", line.c_str());
    }
    std::printf("  %-50s median %8.3f ms  p95 %8.3f ms  (ids and dates only)  new/previous: median %.2f, p95 %.2f\n",
                "  previous: each match looked up by id", median(t_previous), p95(t_previous),
                median(t) / std::max(1e-9, median(t_previous)), p95(t) / std::max(1e-9, p95(t_previous)));
    std::printf("  %-50s median %8.3f ms  p95 %8.3f ms  (ids and count only)  new/before: median %.2f, p95 %.2f\n",
                "  before: FTS joined to the rows, SQLite orders", median(t_before), p95(t_before),
                median(t) / std::max(1e-9, median(t_before)), p95(t) / std::max(1e-9, p95(t_before)));
  }
  if (wanted("search")) {
    bench.cpu = all_searches_cpu;
    report_goal("search: all of the above", all_searches, 10, 30);
  }
  for (const char* broad : {"công ty", "hoàng long", "thương mại"}) {
    if (!wanted("search")) break;
    std::vector<double> t;
    std::string reply;
    for (int i = 0; i < std::max(3, runs / 4); ++i) {
      t.push_back(bench.time("search_hoa_don", {{"params", {{"mst", mst}, {"query", broad}}}}, &reply));
    }
    Json parsed;
    sokara::parse_json(reply, parsed);
    report(("search: broad \"" + std::string(broad) + "\" (" + std::to_string(parsed["data"]["total"].get<int64_t>()) +
            " matches)")
               .c_str(),
           t, "");
  }

  // One invoice with its raw JSON.
  if (wanted("detail")) {
    std::vector<double> t;
    for (int round = 0; round < 10; ++round) {
      for (const Sample& s : samples) t.push_back(bench.time("lay_chi_tiet_hoa_don", {{"id", s.id}}));
    }
    report("lay_chi_tiet_hoa_don", t, "< 1 ms");
  }
  if (wanted("detail")) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(bench.time("lay_hoa_don_moi_nhat", {{"mst", mst}, {"limit", 50}}));
    report("lay_hoa_don_moi_nhat, 50", t, "");
  }
  for (const char* question : {"Thuế đầu vào bao nhiêu", "Công ty Hoàng Long"}) {
    if (!wanted("question")) break;
    std::vector<double> t;
    for (int i = 0; i < std::max(3, runs / 4); ++i) {
      t.push_back(bench.time("ai_query_hoa_don", {{"params", {{"mst", mst}, {"question", question}}}}));
    }
    report(("ai_query_hoa_don \"" + std::string(question) + "\"").c_str(), t, "");
  }
  return 0;
}

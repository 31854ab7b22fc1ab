// Invoice download into a large database: the stand-in sidecar lists N invoices of a window, page by page, and the
// download maps and stores them for the company that already holds the most invoices (a database of 1,000,000
// generated invoices is made first when the file has fewer). Pauses between pages are zero (a sleeper that does not
// sleep). Five figures, each the median of the runs, in invoices per second:
//   download        the whole run through the stand-in (login, pages over the pipe, mapping, storing), new invoices
//   download again  the same windows once more: every invoice updates its row in place
//   map and store   the pages only (read from text, mapped, stored with the chain re-seal and the reversal check, one
//                   transaction per page), new invoices
//   plain SQLite    the same kind of rows, already mapped, put in by a plain insert: one prepared INSERT into hoa_don
//                   and one into hoa_don_detail, stepped row by row, each page committed on its own as a download
//                   commits it (so a download that stops keeps every page it stored); map and store is printed as a
//                   ratio to it in the last line, goal >= 1.4
//   plain, one transaction  the same plain insert with the whole run in one transaction, which no download can do
//                   (it waits for the portal between pages): what committing page by page costs, shown beside
// After one untimed run of each, the store and plain runs take turns (which goes first turns too), and each ratio is
// the median of the rounds' own ratios. The rows the benchmark added are deleted at the end, so the database can be
// used again.
//
//   tax_portal_bench --db PATH [--invoices 25000] [--runs 5] [--generate 1000000] [--only download|store|plain]
#include <fmt/format.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core/events.h"
#include "core/fs.h"
#include "db/app_state.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "db/rows.h"
#include "local_at_rest/column_cipher.h"
#include "support/invoice_data.h"
#include "tax_portal/invoice_mapping.h"
#include "tax_portal/invoice_store.h"
#include "tax_portal/invoice_sync.h"
#include "tax_portal/portal_login.h"
#include "tax_portal/sidecar_protocol.h"

namespace {

using sokara::bench::median;

using namespace sokara;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "tax_portal_bench: %s\n", what.c_str());
  std::exit(1);
}

template <class T>
T must(Result<T> r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error());
  return std::move(*r);
}

void must(Status st, const char* what) {
  if (!st) die(std::string(what) + ": " + st.error());
}

struct Count {
  int64_t n = 0;
  static auto fields() { return std::make_tuple(records::field("n", &Count::n)); }
};
struct Company {
  std::string mst;
  static auto fields() { return std::make_tuple(records::field("mst", &Company::mst)); }
};

void must_sqlite(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) die(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Inserts the rows of `pages` into hoa_don and their raw JSON into hoa_don_detail with the C interface alone: two
// statements prepared once, stepped row by row; each page in a transaction of its own, or all of them in one.
void plain_insert(db::Connection& conn, const std::vector<std::vector<invoices::HoaDonTuGdt>>& pages, bool per_page) {
  sqlite3* db = conn.handle();
  sqlite3_stmt* row_stmt = nullptr;
  sqlite3_stmt* raw_stmt = nullptr;
  must_sqlite(
      sqlite3_prepare_v2(db,
                         "INSERT INTO hoa_don (loai_hd, chieu, ky_hieu_mau, ky_hieu_hd, so_hd, ngay_hd, ma_cqt, "
                         "mst_nguoi_ban, ten_nguoi_ban, dia_chi_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua, "
                         "dia_chi_nguoi_mua, tien_truoc_thue, thue_suat, tien_thue, tong_tien, dong_tien, "
                         "ty_gia, hinh_thuc_tt, trang_thai, ket_qua_kiem_tra, ma_hd_goc, raw_json, file_pdf, "
                         "file_xml, mst_cty) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL,NULL,?)",
                         -1, &row_stmt, nullptr),
      db, "prepare hoa_don");
  must_sqlite(
      sqlite3_prepare_v2(db, "INSERT INTO hoa_don_detail (hoa_don_id, raw_json) VALUES (?,?)", -1, &raw_stmt, nullptr),
      db, "prepare hoa_don_detail");
  auto text = [&](int i, const std::string& v) {
    sqlite3_bind_text(row_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  };
  auto opt_text = [&](int i, const std::optional<std::string>& v) {
    if (v)
      text(i, *v);
    else
      sqlite3_bind_null(row_stmt, i);
  };
  if (!per_page) must_sqlite(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "BEGIN");
  for (const auto& page : pages) {
    if (per_page) must_sqlite(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "BEGIN");
    for (const auto& r : page) {
      text(1, r.loai_hd), text(2, r.chieu), text(3, r.ky_hieu_mau), text(4, r.ky_hieu_hd), text(5, r.so_hd);
      opt_text(6, r.ngay_hd), text(7, r.ma_cqt), text(8, r.mst_nguoi_ban), text(9, r.ten_nguoi_ban);
      text(10, r.dia_chi_nguoi_ban), text(11, r.mst_nguoi_mua), text(12, r.ten_nguoi_mua);
      text(13, r.dia_chi_nguoi_mua), sqlite3_bind_double(row_stmt, 14, r.tien_truoc_thue), text(15, r.thue_suat);
      sqlite3_bind_double(row_stmt, 16, r.tien_thue), sqlite3_bind_double(row_stmt, 17, r.tong_tien);
      text(18, r.dong_tien), sqlite3_bind_double(row_stmt, 19, r.ty_gia), text(20, r.hinh_thuc_tt);
      text(21, r.trang_thai), opt_text(22, r.ket_qua_kiem_tra), text(23, r.ma_hd_goc), text(24, r.raw_json);
      text(25, r.mst_cty);
      must_sqlite(sqlite3_step(row_stmt), db, "INSERT hoa_don");
      sqlite3_reset(row_stmt);
      sqlite3_bind_int64(raw_stmt, 1, sqlite3_last_insert_rowid(db));
      sqlite3_bind_text(raw_stmt, 2, r.raw_json.data(), static_cast<int>(r.raw_json.size()), SQLITE_STATIC);
      must_sqlite(sqlite3_step(raw_stmt), db, "INSERT hoa_don_detail");
      sqlite3_reset(raw_stmt);
    }
    if (per_page) must_sqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "COMMIT");
  }
  if (!per_page) must_sqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "COMMIT");
  sqlite3_finalize(row_stmt);
  sqlite3_finalize(raw_stmt);
}

// The year of run `run` in a series: far from the generated data, so every window holds only the bench's invoices.
std::string year_of(int first_year, int run) { return std::to_string(first_year + run); }

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  int64_t invoices = 25000;
  int runs = 5;
  int64_t generate = 1000000;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--db")
      path = value;
    else if (key == "--invoices")
      invoices = std::atoll(value.c_str());
    else if (key == "--runs")
      runs = std::atoi(value.c_str());
    else if (key == "--generate")
      generate = std::atoll(value.c_str());
    else if (key == "--only")
      only = value;
    else
      die("cách dùng: tax_portal_bench --db ĐƯỜNG_DẪN [--invoices N] [--runs N] [--generate N]");
  }
  if (path.empty() || invoices <= 0 || invoices > 25000 || runs <= 0) die("cần --db; --invoices từ 1 đến 25000");

  auto pool = must(db::Pool::open(path), "mở cơ sở dữ liệu");
  must(db::apply_migrations(*pool), "lược đồ");
  {
    auto conn = must(pool->acquire(), "kết nối");
    const int64_t held = must(db::query_exactly_one<Count>(*conn, "SELECT COUNT(*) AS n FROM hoa_don"), "đếm").n;
    if (held < generate) {
      std::fprintf(stderr, "tạo %lld hóa đơn...\n", static_cast<long long>(generate - held));
      testing::InvoiceDataOptions options;
      options.invoices_per_company = generate - held;
      options.seed = 16;
      options.bulk = true;
      must(testing::generate_invoices(*conn, options), "tạo hóa đơn");
    }
  }

  std::string folder = (std::filesystem::temp_directory_path() / "sokara-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) die("không tạo được thư mục tạm");
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } data{folder};
  auto state = std::make_shared<AppState>();
  state->data_dir = data.path;
  state->db = pool;
  state->app_key = std::make_shared<Guarded<AppKey>>();
  RAND_bytes(state->app_key->value.data(), static_cast<int>(state->app_key->value.size()));
  state->captcha_answer_slot = std::make_shared<Guarded<std::optional<std::promise<std::string>>>>();
  state->rag_active_mst = std::make_shared<Guarded<std::optional<std::string>>>();
  state->tax_portal_lock = std::make_shared<TurnLock>();

  std::string mst;
  int64_t held = 0;
  {
    auto conn = must(pool->acquire(), "kết nối");
    mst = must(db::query_exactly_one<Company>(
                   *conn, "SELECT mst_cty AS mst FROM hoa_don GROUP BY mst_cty ORDER BY COUNT(*) DESC LIMIT 1"),
               "công ty")
              .mst;
    held = must(db::query_exactly_one<Count>(*conn, "SELECT COUNT(*) AS n FROM hoa_don"), "đếm").n;
    const std::string sealed = must(encrypt_string("mật khẩu", state->app_key->value), "mã hóa");
    must(conn->execute("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, active) VALUES ('Bench', ?, ?, 1) "
                       "ON CONFLICT(mst) DO UPDATE SET mat_khau_ma_hoa = excluded.mat_khau_ma_hoa, active = 1",
                       mst, sealed),
         "công ty");
  }
  std::printf("cơ sở dữ liệu: %lld hóa đơn; công ty %s; %lld hóa đơn mỗi lần, %d lần\n", static_cast<long long>(held),
              mst.c_str(), static_cast<long long>(invoices), runs);

  EventBus events;
  const auto scenario = data.path / "scenario.json";
  must(write_file_atomic(scenario, "{\"invoice_count\":" + std::to_string(invoices) + "}"), "kịch bản");
  tax_portal::PortalEnv env{.sidecar = {}, .events = events, .stop = nullptr};
  env.sidecar.resource_dir = SOKARA_RESOURCE_DIR;
  env.sidecar.data_dir = data.path;
  env.sidecar.extra_environment = {"SOKARA_SIDECAR_SCENARIO=" + scenario.string()};
  env.sleep = [](std::chrono::milliseconds) {};

  auto download = [&](const std::string& year) {
    tax_portal::DirectionRequest request{mst, "ban_ra", year + "-01-01", year + "-12-31", {}, {}, false};
    const auto start = Clock::now();
    auto result = must(tax_portal::gdt_sync_invoices(env, *state, request), "tải hóa đơn");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.imported != invoices || !result.complete()) {
      const auto reply = must(tax_portal::direction_reply(result), "đọc kết quả tải");
      die("số hóa đơn đã lưu sai: " + write_json(records::to_record_json(reply)));
    }
    return static_cast<double>(invoices) / seconds;
  };

  std::vector<double> fresh, again, stored;
  const auto wanted = [&](const char* phase) { return only.empty() || only == phase; };
  for (int r = 0; r < runs && wanted("download"); ++r) fresh.push_back(download(year_of(2031, r)));
  for (int r = 0; r < runs && wanted("download"); ++r) again.push_back(download(year_of(2031, r)));

  // The pages of a window as the stand-in lists them, kept as text; then only read, mapped and stored.
  auto pages_of = [&](const std::string& year) {
    auto child = must(tax_portal::SidecarChild::start(env.sidecar), "sidecar");
    (void)child.read_line();
    tax_portal::LoginExchange exchange;
    exchange.setup_id = "k";
    exchange.login_id = "l";
    auto login = must(tax_portal::log_in(child, exchange, mst, "mật khẩu"), "đăng nhập");
    if (login.kind != tax_portal::LoginOutcome::Kind::accepted) die("đăng nhập bị từ chối");
    std::vector<std::string> pages;
    Json payload{{"chieu", "ban_ra"}, {"tu_ngay", "01/01/" + year}, {"den_ngay", "31/12/" + year}, {"size", 50}};
    for (int n = 0;; ++n) {
      must(child.write_line(tax_portal::request_line(tax_portal::make_request("lay_danh_sach", "p", payload))), "ghi");
      auto reply = must(tax_portal::await_reply(child, "p"), "đọc");
      if (!reply || !reply->success) die("trang bị từ chối");
      pages.push_back(write_json(reply->data["items"]));
      if (!reply->data.contains("state")) break;
      payload["state"] = reply->data["state"];
    }
    return pages;
  };
  // The share of each timed run's wall time that this thread spent on a processor: the rest it waited (for the
  // disk, or for a processor the machine's other work held).
  std::vector<double> store_cpu_share, plain_cpu_share;
  const auto store_run = [&](const std::string& year) {
    const auto pages = pages_of(year);
    const auto start = Clock::now();
    const double cpu0 = sokara::bench::thread_cpu_ms();
    int64_t imported = 0;
    for (const std::string& text : pages) {
      Json items;
      if (!parse_json(text, items)) die("trang không đọc được");
      imported += must(tax_portal::store_invoice_page(*pool, mst, "ban_ra", items, "2025-04-10"), "lưu trang").imported;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    store_cpu_share.push_back((sokara::bench::thread_cpu_ms() - cpu0) / 1e3 / seconds);
    if (imported != invoices) die("số hóa đơn đã lưu sai");
    return static_cast<double>(invoices) / seconds;
  };
  // The same kind of rows (other days, so all new) through a plain insert, page by page or in one transaction; only
  // the inserts are timed.
  const auto plain_run = [&](const std::string& year, bool per_page) {
    std::vector<std::vector<invoices::HoaDonTuGdt>> rows;
    int64_t count = 0;
    for (const std::string& text : pages_of(year)) {
      Json items;
      if (!parse_json(text, items)) die("trang không đọc được");
      rows.emplace_back();
      for (const Json& item : items) rows.back().push_back(tax_portal::hoa_don_tu_json_gdt(item, mst, "ban_ra"));
      count += static_cast<int64_t>(items.size());
    }
    auto conn = must(pool->acquire(), "kết nối");
    const auto start = Clock::now();
    const double cpu0 = sokara::bench::thread_cpu_ms();
    plain_insert(*conn, rows, per_page);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (per_page) plain_cpu_share.push_back((sokara::bench::thread_cpu_ms() - cpu0) / 1e3 / seconds);
    return static_cast<double>(count) / seconds;
  };
  // One untimed run of each first (the database's pages the rows go to are read once), then rounds whose order
  // turns, so the machine's drift falls on all three; each round gives its ratios.
  std::vector<double> plain, plain_once, ratios, ratios_once;
  enum Kind { kStore, kPlain, kPlainOnce };
  const auto run = [&](Kind kind, int r) {
    switch (kind) {
      case kStore:
        return wanted("store") ? store_run(year_of(2051, r)) : 0.0;
      case kPlain:
        return wanted("plain") ? plain_run(year_of(2071, r), true) : 0.0;
      case kPlainOnce:
        return wanted("plain") ? plain_run(year_of(2091, r), false) : 0.0;
    }
    return 0.0;
  };
  for (Kind kind : {kStore, kPlain, kPlainOnce}) (void)run(kind, runs);
  for (int r = 0; r < runs; ++r) {
    double took[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const Kind kind = static_cast<Kind>((r + k) % 3);
      took[kind] = run(kind, r);
    }
    if (took[kStore] > 0) stored.push_back(took[kStore]);
    if (took[kPlain] > 0) plain.push_back(took[kPlain]);
    if (took[kPlainOnce] > 0) plain_once.push_back(took[kPlainOnce]);
    if (took[kStore] > 0 && took[kPlain] > 0) ratios.push_back(took[kStore] / took[kPlain]);
    if (took[kStore] > 0 && took[kPlainOnce] > 0) ratios_once.push_back(took[kStore] / took[kPlainOnce]);
  }

  std::printf("download        %9.0f hóa đơn/giây (trung vị)\n", median(fresh));
  std::printf("download again  %9.0f hóa đơn/giây (trung vị)\n", median(again));
  std::printf("map and store   %9.0f hóa đơn/giây (trung vị)\n", median(stored));
  std::printf("plain SQLite    %9.0f hóa đơn/giây (trung vị), each page committed\n", median(plain));
  std::printf("plain, one tx   %9.0f hóa đơn/giây (trung vị), the whole run in one transaction\n", median(plain_once));
  const auto spread = [](const std::vector<double>& xs) {
    return fmt::format("median {:.2f}, min {:.2f}, max {:.2f} ({} rounds)", median(xs),
                       *std::min_element(xs.begin(), xs.end()), *std::max_element(xs.begin(), xs.end()), xs.size());
  };
  if (!ratios.empty()) {
    std::printf("on a processor, share of the wall time (median): map and store %.0f%%, plain SQLite %.0f%%\n",
                100 * median(store_cpu_share), 100 * median(plain_cpu_share));
    std::printf("map and store / plain in one transaction, per round: %s\n", spread(ratios_once).c_str());
    std::printf("map and store / plain SQLite, per round: %s; goal >= 1.4: %s\n", spread(ratios).c_str(),
                median(ratios) >= 1.4 ? "met" : "not met");
  }

  auto conn = must(pool->acquire(), "kết nối");
  must(conn->execute("DELETE FROM hoa_don WHERE mst_cty = ? AND ngay_hd >= '2031-01-01'", mst), "dọn dẹp");
  return 0;
}

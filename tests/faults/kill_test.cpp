// The process killed (SIGKILL, no chance to clean up) in the middle of work that writes: the next start passes the
// integrity check, finishes what the killed run left, and nothing the killed run acknowledged is missing.
//
// Each scenario runs its work in a child process (a death test), which notes every unit of work it reports done in
// a file of acknowledgements and is killed at a moment the scenario picks; the test then starts the store again.
// Adding a scenario is one more row of scenarios(): prepare the data folder, do the work acknowledging each finished
// unit, say when to die, check after.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audit/invoice_chain.h"
#include "core/clock.h"
#include "core/events.h"
#include "core/task_pool.h"
#include "db/db_test_support.h"
#include "db/migrations.h"
#include "local_at_rest/column_cipher.h"
#include "oversight/batch_posting.h"
#include "started_store.h"
#include "support/invoice_data.h"
#include "support/invoice_seed.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "tax_portal/invoice_sync.h"
#include "tax_portal/portal_env.h"

namespace sokara::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCompany = "0101234567";

// The child's side: where acknowledgements go, and how it dies.
class Child {
 public:
  explicit Child(const fs::path& acks) : acks_(acks, std::ios::app) {}
  // Notes a unit of work reported done; it is on disk before the work goes on (a kill keeps the page cache).
  void ack(const std::string& unit) {
    acks_ << unit << '\n';
    acks_.flush();
  }
  // SIGKILL, as `kill -9` from outside would deliver it.
  [[noreturn]] static void die() {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
  }
  // Dies `after` from now, whatever the work is doing then.
  static void die_after(std::chrono::milliseconds after) {
    std::thread([after] {
      std::this_thread::sleep_for(after);
      die();
    }).detach();
  }

 private:
  std::ofstream acks_;
};

// Watches the committed count `count_sql` from another connection (what it sees is what a commit reported done);
// once it reaches `at_least`, acknowledges that count and dies within the next 40 ms.
void die_once_counted(Store& store, Child& child, std::string count_sql, int at_least) {
  std::thread([&store, &child, sql = std::move(count_sql), at_least] {
    for (;;) {
      auto counted = store.column(sql);
      if (!counted.empty() && std::stoi(counted[0]) >= at_least) {
        child.ack(counted[0]);
        Child::die_after(std::chrono::milliseconds(std::rand() % 40));
        return;
      }
      std::this_thread::sleep_for(2ms);
    }
  }).detach();
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct KillScenario {
  const char* name;
  // In the test process, before the child starts.
  std::function<void(const fs::path& data_dir)> prepare;
  // In the child, until it dies.
  std::function<void(const fs::path& data_dir, Child& child)> work;
  // On the next start.
  std::function<void(Store& store, const std::vector<std::string>& acked)> expect_after;
};

void PrintTo(const KillScenario& c, std::ostream* os) { *os << c.name; }

// The stand-in sidecar of the source tree, serving `invoice_count` invoices per window, each reply a little late.
tax_portal::PortalEnv portal_env(EventBus& events, TaskPool& tasks, const fs::path& data_dir, int invoice_count) {
  const fs::path scenario = data_dir.parent_path() / "scenario.json";
  std::ofstream(scenario) << Json{{"invoice_count", invoice_count}, {"reply_delay_ms", 15}}.dump();
  tax_portal::PortalEnv env{.sidecar = {}, .events = events, .stop = nullptr};
  env.sidecar.resource_dir = SOKARA_RESOURCE_DIR;
  env.sidecar.data_dir = data_dir;
  env.sidecar.inactivity_limit = 20s;
  env.sidecar.extra_environment = {"SOKARA_SIDECAR_SCENARIO=" + scenario.string()};
  env.tasks = &tasks;
  env.sleep = [](std::chrono::milliseconds) {};
  return env;
}

// One download of a month of purchase invoices for the company; the data field of its success.
Json download(const fs::path& data_dir, Store& store, int invoice_count) {
  EventBus events;
  TaskPool tasks(2);
  auto env = portal_env(events, tasks, data_dir, invoice_count);
  auto result = tax_portal::gdt_sync_invoices(env, store.state(),
                                              tax_portal::DirectionRequest{.mst = kCompany,
                                                                           .chieu = "mua_vao",
                                                                           .tu_ngay = "2025-01-01",
                                                                           .den_ngay = "2025-01-31",
                                                                           .tthai = std::nullopt,
                                                                           .ttxly = std::nullopt});
  if (!result) return Json{{"error", result.error()}};
  return Json{{"complete", result->complete()}, {"imported", result->imported}};
}

void add_company(Store& store) {
  const std::string sealed = encrypt_string("mat-khau", store.state().app_key->value).value();
  auto conn = store.state().db->acquire();
  ASSERT_OK(conn);
  ASSERT_TRUE(
      (*conn)->execute("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, active) VALUES "
                       "('Công ty A', ?, ?, 1)",
                       kCompany, sealed));
}

constexpr int kDownloadInvoices = 400;  // eight pages

// The batch posting's companies, each with invoices enough that posting one takes longer than the kill's delay.
constexpr int kBatchInvoicesPerCompany = 1500;
const std::vector<std::string>& batch_companies() {
  static const std::vector<std::string> all = {"0101234567", "0109876543", "0311112222", "0400000001"};
  return all;
}
constexpr const char* kBatchPosted = "SELECT COUNT(*) FROM chung_tu WHERE nguon = 'batch_multi_mst'";

// Purchases and sales over a year; every third one without tax, so its voucher has one line instead of two.
void add_batch_invoices(Store& store) {
  for (const std::string& mst : batch_companies()) {
    std::vector<testing::InvoiceRow> rows;
    rows.reserve(kBatchInvoicesPerCompany);
    for (int i = 1; i <= kBatchInvoicesPerCompany; ++i) {
      testing::InvoiceRow row = testing::invoice_with_table_defaults();
      row.mst_cty = mst;
      row.chieu = i % 2 ? "mua_vao" : "ban_ra";
      row.ky_hieu_hd = "C25TAA";
      row.so_hd = std::to_string(i);
      const std::chrono::year_month_day day{std::chrono::sys_days{std::chrono::year{2025} / 1 / 1} +
                                            std::chrono::days{i % 365}};
      row.ngay_hd = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                                static_cast<unsigned>(day.day()));
      row.mst_nguoi_ban = "0100109106";
      row.ten_nguoi_ban = "Công ty B";
      row.mst_nguoi_mua = "0100109107";
      row.ten_nguoi_mua = "Công ty C";
      row.tien_truoc_thue = i * 1000.0;
      row.tien_thue = i % 3 ? i * 100.0 : 0.0;
      row.tong_tien = row.tien_truoc_thue + row.tien_thue;
      rows.push_back(std::move(row));
    }
    ASSERT_EQ(testing::seed_invoices(*store.state().db, rows).size(), rows.size());
  }
}

// Every batch voucher is whole: one per invoice at most, with its one or two lines summing to the invoice's total.
void expect_batch_vouchers_whole(Store& store) {
  EXPECT_EQ(store.column("SELECT COUNT(*) FROM (SELECT 1 FROM chung_tu WHERE nguon = 'batch_multi_mst' "
                         "GROUP BY hoa_don_id HAVING COUNT(*) > 1)"),
            std::vector<std::string>{"0"})
      << "an invoice was posted twice";
  EXPECT_EQ(store.column("SELECT COUNT(*) FROM chung_tu c JOIN hoa_don h ON h.id = c.hoa_don_id "
                         "WHERE c.nguon = 'batch_multi_mst' AND ("
                         "(SELECT COUNT(*) FROM but_toan b WHERE b.chung_tu_id = c.id) != 1 + (h.tien_thue > 0) OR "
                         "(SELECT SUM(b.so_tien) FROM but_toan b WHERE b.chung_tu_id = c.id) != h.tong_tien)"),
            std::vector<std::string>{"0"})
      << "a voucher was kept without all its lines";
}

const std::vector<KillScenario>& scenarios() {
  static const std::vector<KillScenario> all = {
      {"Download",
       [](const fs::path& data_dir) {
         Store store(data_dir);
         ASSERT_TRUE(store.started()) << store.error();
         add_company(store);
       },
       [](const fs::path& data_dir, Child& child) {
         Store store(data_dir);
         // Dies once a page or two is stored, in the middle of the pages that follow.
         die_once_counted(store, child, "SELECT COUNT(*) FROM hoa_don", 50);
         (void)download(data_dir, store, kDownloadInvoices);
         std::this_thread::sleep_for(10s);  // never reached before the kill
       },
       [](Store& store, const std::vector<std::string>& acked) {
         ASSERT_EQ(acked.size(), 1u);
         const int kept = std::stoi(store.column("SELECT COUNT(*) FROM hoa_don")[0]);
         EXPECT_GE(kept, std::stoi(acked[0])) << "stored pages were lost";
         EXPECT_EQ(kept % tax_portal::kPageSize, 0) << "a page was stored in part";
         // The download runs again to its end: every invoice once, the chain whole.
         const fs::path data_dir = store.data_dir();
         Json again = download(data_dir, store, kDownloadInvoices);
         EXPECT_EQ(again.value("complete", false), true) << again.dump();
         EXPECT_EQ(store.column("SELECT COUNT(*) FROM hoa_don"),
                   std::vector<std::string>{std::to_string(kDownloadInvoices)});
         EXPECT_EQ(
             store.column("SELECT COUNT(*) FROM (SELECT 1 FROM hoa_don GROUP BY mst_cty, chieu, ky_hieu_hd, so_hd "
                          "HAVING COUNT(*) > 1)"),
             std::vector<std::string>{"0"});
         auto chain = audit::check_invoice_chain(*store.state().db, kCompany);
         ASSERT_OK(chain);
         EXPECT_TRUE(chain->hop_le);
       }},
      {"Migration",
       [](const fs::path& data_dir) {
         // A store of an older schema, with invoices whose detail the migrations move: written by hand, since the
         // seed builder writes the current schema.
         const std::string db = database_path(data_dir);
         make_database(db, 8);
         auto conn = db::Connection::open(db);
         ASSERT_OK(conn);
         ASSERT_TRUE(conn->exec_script(
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
             "INSERT INTO hoa_don (loai_hd, mst_cty, chieu, ky_hieu_hd, so_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, "
             "tong_tien, detail_json) SELECT 'Hóa đơn giá trị gia tăng', '0101234567', 'mua_vao', 'C24TAA', i, "
             "'2024-03-05', '0100109106', 'Công ty B', i * 1000, '[{\"stt\":\"1\"}]' FROM n;"));
       },
       [](const fs::path& data_dir, Child& child) {
         InitDatabaseOptions options;
         options.before_migration_commit = [&child](int version) {
           child.ack(std::to_string(version - 1));  // every earlier version is committed
           if (version == 12) Child::die();         // inside the transaction of the seed rules
         };
         Store store(data_dir, options);
       },
       [](Store& store, const std::vector<std::string>& acked) {
         ASSERT_FALSE(acked.empty());
         EXPECT_EQ(store.column("SELECT MAX(version) FROM schema_migrations"),
                   std::vector<std::string>{std::to_string(db::kLatestSchemaVersion)});
         EXPECT_EQ(store.column("SELECT COUNT(*) FROM hoa_don"), std::vector<std::string>{"2000"});
         EXPECT_EQ(store.column("SELECT COUNT(*) FROM hoa_don_detail"), std::vector<std::string>{"2000"});
         EXPECT_EQ(store.column("SELECT COUNT(*) FROM auto_journal_rules"), std::vector<std::string>{"27"})
             << "the killed migration's seed rows are there exactly once";
       }},
      {"BatchPosting",
       [](const fs::path& data_dir) {
         Store store(data_dir);
         ASSERT_TRUE(store.started()) << store.error();
         add_batch_invoices(store);
       },
       [](const fs::path& data_dir, Child& child) {
         Store store(data_dir);
         // Dies once the first company's vouchers are committed, in the middle of the companies that follow.
         die_once_counted(store, child, kBatchPosted, kBatchInvoicesPerCompany);
         (void)oversight::service_hub_chay_batch_hach_toan(*store.state().db, batch_companies(), SystemClock());
         std::this_thread::sleep_for(10s);  // never reached before the kill
       },
       [](Store& store, const std::vector<std::string>& acked) {
         ASSERT_EQ(acked.size(), 1u);
         const int total = kBatchInvoicesPerCompany * static_cast<int>(batch_companies().size());
         const int kept = std::stoi(store.column(kBatchPosted)[0]);
         EXPECT_GE(kept, std::stoi(acked[0])) << "committed vouchers were lost";
         EXPECT_LT(kept, total) << "the kill came after the batch had ended";
         expect_batch_vouchers_whole(store);
         // The batch runs again: the rest is posted, every invoice exactly once.
         auto again = oversight::service_hub_chay_batch_hach_toan(*store.state().db, batch_companies(), SystemClock());
         ASSERT_OK(again);
         EXPECT_EQ(again->tong_chung_tu_sinh, total - kept);
         EXPECT_EQ(store.column(kBatchPosted), std::vector<std::string>{std::to_string(total)});
         expect_batch_vouchers_whole(store);
       }},
  };
  return all;
}

class KilledMidway : public ::testing::TestWithParam<KillScenario> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_P(KilledMidway, NextStartIsWholeAndKeepsWhatWasAcknowledged) {
  const KillScenario& s = GetParam();
  TempDir root;
  const fs::path data_dir = root.path() / "data";
  const fs::path acks = root.path() / "acks.txt";
  s.prepare(data_dir);
  if (HasFatalFailure()) return;
  EXPECT_EXIT(
      {
        Child child(acks);
        s.work(data_dir, child);
        std::_Exit(0);  // the work ended before its kill: the scenario failed to pick its moment
      },
      ::testing::KilledBySignal(SIGKILL), "");
  Store next(data_dir);
  ASSERT_TRUE(next.started()) << next.error();
  EXPECT_EQ(next.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  s.expect_after(next, lines_of(acks));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, KilledMidway, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara::testing

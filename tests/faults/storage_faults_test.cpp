// A disk that fails or fills up at every point of a voucher save, a download page and an export: each failure
// answers a clear Vietnamese text, the database passes its integrity check on the next start, and nothing that was
// reported saved is missing. Each operation runs once to count its file calls, then once per failing call.
//
// Adding an operation (a workbook export, a batch posting) is one more row of kOperations below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit/invoice_chain.h"
#include "core/fs.h"
#include "db/rows.h"
#include "io_faults.h"
#include "started_store.h"
#include "support/invoice_data.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "tax_portal/invoice_store.h"

namespace sokara::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCompany = "0101234567";

// What one operation reported: the failure's text, or what it saved (to be found again after a fresh start).
struct Outcome {
  bool saved = false;
  std::string text;  // the failure's text, or what identifies what was saved
};

Outcome from_envelope(const Json& reply, const std::function<std::string(const Json& data)>& saved_as) {
  if (reply.contains("rejected")) return {false, reply["rejected"].get<std::string>()};
  if (reply.value("success", false) != true) return {false, reply.value("error", Json()).dump()};
  return {true, saved_as(reply["data"])};
}

Json voucher(const std::string& so_ct) {
  return Json{{"mst_cty", kCompany},
              {"so_ct", so_ct},
              {"ngay_ct", "2025-01-15"},
              {"loai_ct", "PKT"},
              {"dien_giai", "Chi phí văn phòng"},
              {"but_toan", Json::array({Json{{"tk_no", "642"}, {"tk_co", "111"}, {"so_tien", 1500000}},
                                        Json{{"tk_no", "133"}, {"tk_co", "111"}, {"so_tien", 150000}}})}};
}

// One page of the portal's invoice list, as the download stores it.
Json download_page() {
  InvoiceFaker faker(7);
  const Party owner{kCompany, "Công ty A", "Hà Nội"};
  Json items = Json::array();
  for (int i = 0; i < 20; ++i) {
    Party seller = faker.party();
    InvoiceRow row = faker.invoice(owner, seller, "mua_vao", "2025-01-10", "C25TAA", 1000 + i, false);
    items.push_back(Json::parse(*row.raw_json));
  }
  return items;
}

struct Operation {
  const char* name;
  std::function<Outcome(Store&)> run;
  // On a fresh start after the run: what `saved` names is there, whole.
  std::function<void(Store&, const std::string& saved)> expect_saved;
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> all = {
      {"VoucherSave",
       [](Store& s) {
         return from_envelope(s.call("ke_toan_save_chung_tu", Json{{"params", voucher("PKT900")}}),
                              [](const Json&) { return std::string("PKT900"); });
       },
       [](Store& s, const std::string& so_ct) {
         EXPECT_EQ(
             s.column("SELECT COUNT(*) FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id WHERE c.so_ct = '" +
                      so_ct + "'"),
             std::vector<std::string>{"2"});
       }},
      {"DownloadPage",
       [](Store& s) {
         auto written =
             tax_portal::store_invoice_page(*s.state().db, kCompany, "mua_vao", download_page(), "2025-04-10");
         if (!written) return Outcome{false, written.error()};
         if (written->skipped > 0) return Outcome{false, written->last_error.value_or("")};
         return Outcome{true, std::to_string(written->imported)};
       },
       [](Store& s, const std::string& imported) {
         EXPECT_EQ(s.column("SELECT COUNT(*) FROM hoa_don WHERE chieu = 'mua_vao'"),
                   std::vector<std::string>{imported});
       }},
      {"JournalCsvExport",
       [](Store& s) {
         return from_envelope(s.call("ke_toan_export_so_sach_csv",
                                     Json{{"mst", kCompany}, {"tuNgay", "2025-01-01"}, {"denNgay", "2025-12-31"}}),
                              [](const Json& data) { return data["file"].get<std::string>(); });
       },
       [](Store& s, const std::string& file) {
         auto written = read_file(file);
         ASSERT_OK(written) << file;
         EXPECT_NE(written->find("PKT003"), std::string::npos) << "the export holds every voucher";
         (void)s;
       }},
      {"BookBackup",
       [](Store& s) {
         return from_envelope(s.call("ke_toan_cloud_backup", Json{{"mst", kCompany}}),
                              [](const Json& data) { return data.dump(); });
       },
       [](Store& s, const std::string&) {
         std::vector<std::string> backups;
         for (const auto& entry : fs::directory_iterator(s.data_dir() / "backups")) {
           backups.push_back(entry.path().filename().string());
         }
         ASSERT_EQ(backups.size(), 1u);
         auto text = read_file(s.data_dir() / "backups" / backups[0]);
         ASSERT_OK(text);
         Json parsed;
         EXPECT_TRUE(parse_json(*text, parsed)) << "a backup reported saved is whole";
       }},
  };
  return all;
}

// What is already in the books before any operation; it must survive every failure.
void expect_books_intact(Store& s) {
  EXPECT_EQ(s.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(s.column("SELECT so_ct FROM chung_tu WHERE so_ct < 'PKT900' ORDER BY so_ct"),
            (std::vector<std::string>{"PKT001", "PKT002", "PKT003"}));
  EXPECT_EQ(
      s.column("SELECT COUNT(*) FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id WHERE c.so_ct < 'PKT900'"),
      std::vector<std::string>{"6"});
  EXPECT_EQ(s.column("SELECT COUNT(*) FROM hoa_don WHERE chieu = 'ban_ra'"), std::vector<std::string>{"20"});
  // Invoices written are sealed in the same transaction: the chain never reads as tampered with.
  auto chain = audit::check_invoice_chain(*s.state().db, kCompany);
  ASSERT_OK(chain);
  EXPECT_TRUE(chain->hop_le) << (chain->chi_tiet_loi.empty() ? "" : chain->chi_tiet_loi.front());
}

struct Fault {
  const char* name;
  IoCall call;
  int error;
  bool sticky;  // a full disk stays full
};

constexpr Fault kFaults[] = {
    {"WriteFails", IoCall::write, EIO, false},
    {"DiskFull", IoCall::write, ENOSPC, true},
    {"FlushFails", IoCall::sync, EIO, false},
    {"ReadFails", IoCall::read, EIO, false},
};

struct SweepCase {
  std::string name;
  const Operation* operation;
  Fault fault;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

std::vector<SweepCase> sweep_cases() {
  std::vector<SweepCase> cases;
  for (const Operation& op : operations()) {
    for (const Fault& fault : kFaults) cases.push_back({std::string(op.name) + fault.name, &op, fault});
  }
  return cases;
}

class StorageFaults : public ::testing::TestWithParam<SweepCase> {
 protected:
  // The books every run starts from: a company, three vouchers of two lines, invoices with their chain sealed.
  static void SetUpTestSuite() {
    template_ = new TempDir();
    Store s(folder());
    ASSERT_TRUE(s.started()) << s.error();
    {
      auto conn = s.state().db->acquire();
      ASSERT_OK(conn);
      ASSERT_TRUE((*conn)->execute("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('A', ?, 'x')",
                                   kCompany));
    }
    for (const char* so_ct : {"PKT001", "PKT002", "PKT003"}) {
      Json reply = s.call("ke_toan_save_chung_tu", Json{{"params", voucher(so_ct)}});
      ASSERT_EQ(reply.value("success", false), true) << reply.dump();
    }
    auto page = tax_portal::store_invoice_page(*s.state().db, kCompany, "ban_ra", download_page(), "2025-04-10");
    ASSERT_OK(page);
  }
  static void TearDownTestSuite() {
    delete template_;
    template_ = nullptr;
  }
  static fs::path folder() { return template_->path() / "data"; }

  // A data folder that is a copy of the template's.
  static std::unique_ptr<TempDir> copy_of_template() {
    auto copy = std::make_unique<TempDir>();
    fs::copy(folder(), copy->path() / "data", fs::copy_options::recursive);
    return copy;
  }

  static TempDir* template_;
};

TempDir* StorageFaults::template_ = nullptr;

// Evenly spread failing points over 1..count, the first and the last included.
std::vector<int> points(int count, int most) {
  std::vector<int> out;
  if (count <= most) {
    for (int n = 1; n <= count; ++n) out.push_back(n);
    return out;
  }
  for (int i = 0; i < most; ++i)
    out.push_back(1 + static_cast<int>(static_cast<int64_t>(i) * (count - 1) / (most - 1)));
  return out;
}

TEST_P(StorageFaults, EveryFailureIsClearAndNothingSavedIsLost) {
  const SweepCase& c = GetParam();
  int count = 0;
  {
    auto copy = copy_of_template();
    Store s(copy->path() / "data");
    ASSERT_TRUE(s.started()) << s.error();
    s.drop_page_caches();
    arm_io_fault(s.data_dir(), c.fault.call, 0, c.fault.error);
    Outcome plain = c.operation->run(s);
    count = io_calls_counted();
    disarm_io_fault();
    ASSERT_TRUE(plain.saved) << "without a fault the operation succeeds: " << plain.text;
  }
  if (count == 0) GTEST_SKIP() << c.operation->name << " makes no such call";

  int failures = 0;
  for (int n : points(count, 24)) {
    SCOPED_TRACE("failing call " + std::to_string(n) + " of " + std::to_string(count));
    auto copy = copy_of_template();
    const fs::path data_dir = copy->path() / "data";
    Outcome outcome;
    {
      Store s(data_dir);
      ASSERT_TRUE(s.started()) << s.error();
      s.drop_page_caches();
      arm_io_fault(data_dir, c.fault.call, n, c.fault.error, c.fault.sticky);
      outcome = c.operation->run(s);
      disarm_io_fault();
    }
    if (!outcome.saved) {
      ++failures;
      // Said in Vietnamese: at least one letter outside ASCII.
      EXPECT_TRUE(std::any_of(outcome.text.begin(), outcome.text.end(), [](char ch) { return ch & 0x80; }))
          << "not a clear text: " << outcome.text;
    }
    Store next(data_dir);
    ASSERT_TRUE(next.started()) << next.error();
    expect_books_intact(next);
    if (outcome.saved) c.operation->expect_saved(next, outcome.text);
  }
  EXPECT_GT(failures, 0) << "no injected failure reached the operation";
}

INSTANTIATE_TEST_SUITE_P(Sweep, StorageFaults, ::testing::ValuesIn(sweep_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::testing

// Every write into a locked period over the full command table: refused in the envelope with its text and the kind
// code `locked` beside it, so that a page tells a lock from any other failure, and nothing written.
#include <gtest/gtest.h>

#include <string>

#include "commands/command_table.h"
#include "support/store_test.h"

namespace sokara::testing {
namespace {

// Checks that saving, deleting, depreciation and closing are each refused in a locked month. The
// fixture books a voucher and an asset through ordinary commands and then locks 2025-01. Each case
// sends one command into that month and compares the error text, the kind code and the journal's
// row counts from before and after the call. The lock has to be the last step of the set-up,
// because the January voucher could not be saved after it.
constexpr const char* kCompany = "0101234567";

// A voucher of the company with one line, as the accounting page saves it.
Json voucher(const std::string& so_ct, const std::string& ngay_ct) {
  return {{"mst_cty", kCompany},
          {"so_ct", so_ct},
          {"ngay_ct", ngay_ct},
          {"loai_ct", "PKT"},
          {"but_toan", Json::array({{{"tk_no", "642"}, {"tk_co", "111"}, {"so_tien", 100}}})}};
}

class LockedPeriods : public StoreTest {
 public:
  std::vector<CommandEntry> commands_under_test() override { return build_command_table(); }

 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it is checked before
    // any command is run.
    if (HasFatalFailure()) return;
    // A January voucher and an asset, booked by the system's own commands, then January locked.
    made("ke_toan_save_chung_tu", {{"params", voucher("PKT001", "2025-01-15")}});
    // Dated before the locked month, so the depreciation case has an asset on the books when it is
    // refused.
    made("ke_toan_upsert_tscd", {{"params",
                                  {{"mst_cty", kCompany},
                                   {"ma_ts", "MAY01"},
                                   {"ten", "Máy phát điện"},
                                   {"nguyen_gia", 96000000},
                                   {"so_thang_kh", 96},
                                   {"ngay_su_dung", "2024-12-01"}}}});
    made("ke_toan_khoa_so", {{"mst", kCompany}, {"ky", "2025-01"}, {"khoa", true}});
  }

  // A fatal failure here during `SetUp` also keeps GoogleTest from running the test body, so no
  // case runs against a month that was not locked.
  void made(const std::string& name, const Json& args) {
    const Json reply = ok(name, args);
    ASSERT_EQ(reply["success"], true) << name << ": " << reply.dump();
  }

  // Counts vouchers and their lines as one string, such as `1|1` for one voucher with one line; a
  // save that got through would make it `2|2`. The bar keeps `1|12` and `11|2` apart.
  std::string journal() {
    return value("SELECT COUNT(*) FROM chung_tu") + "|" + value("SELECT COUNT(*) FROM but_toan");
  }
};

struct LockedCase {
  std::string name;
  std::string command;
  Json args;
  // Each command words its refusal differently, so the text belongs to the case, while the code
  // `locked` is the same for all.
  std::string text;
};

void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.name; }

class WriteIntoALockedPeriod : public LockedPeriods, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(WriteIntoALockedPeriod, IsRefusedAsLockedAndWritesNothing) {
  const LockedCase& c = GetParam();
  const std::string before = journal();
  const Reply reply = runner->call(c.command, c.args);
  // The refusal must arrive as a resolved call with a failure envelope; a rejection stops the test
  // before the parse.
  ASSERT_TRUE(reply.resolved) << reply.text;
  const Json envelope = Json::parse(reply.text);
  EXPECT_EQ(envelope["success"], false) << reply.text;
  EXPECT_EQ(envelope["error"], c.text);
  EXPECT_EQ(reply.code, "locked");
  EXPECT_EQ(journal(), before);
}

// Save uses a new number, PKT002, so a clash with PKT001 cannot be the cause of the refusal.
// Delete names id 1, the voucher booked first in the set-up. Closing covers January from its first
// day to its last, so its whole range is locked.
INSTANTIATE_TEST_SUITE_P(Commands, WriteIntoALockedPeriod,
                         ::testing::Values(LockedCase{"Save",
                                                      "ke_toan_save_chung_tu",
                                                      {{"params", voucher("PKT002", "2025-01-20")}},
                                                      "Kỳ kế toán đã khóa — không thể ghi chứng từ"},
                                           LockedCase{"Delete",
                                                      "ke_toan_delete_chung_tu",
                                                      {{"mst", kCompany}, {"id", 1}},
                                                      "Kỳ kế toán đã khóa — không thể xóa chứng từ"},
                                           LockedCase{"Depreciation",
                                                      "ke_toan_tinh_khau_hao",
                                                      {{"mst", kCompany}, {"ky", "2025-01"}},
                                                      "Kỳ kế toán đã khóa sổ, không thể tính khấu hao"},
                                           LockedCase{
                                               "Closing",
                                               "ke_toan_ket_chuyen",
                                               {{"mst", kCompany}, {"tuNgay", "2025-01-01"}, {"denNgay", "2025-01-31"}},
                                               "Kỳ đã khóa"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::testing

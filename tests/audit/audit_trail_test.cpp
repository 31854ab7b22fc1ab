/*
 * Checks the audit trail from writing an entry to listing it. Entries go in either through the
 * command layer, with JSON arguments as the user interface sends them, or directly through
 * append_audit_log; results are read back from the reply text or from the database file. The tests
 * hold three things fixed: the exact JSON of the replies, the text the signature is computed over,
 * and the rule that a stored row cannot change apart from its delivery mark.
 */
#include "audit/audit_trail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>

#include "audit/commands.h"
#include "db/db_test_support.h"
#include "support/command_runner.h"
#include "support/result_assert.h"

namespace sokara {
namespace {

class AuditTrail : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = harness_.start();
    ASSERT_OK(started);
    state_ = *started;
  }

  Reply call(std::string_view name, Json args) {
    // Goes through the registered command by name, so argument parsing and the reply envelope are
    // tested along with the function behind them.
    testing::CommandRunner runner(audit::commands(), state_);
    return runner.call(name, std::move(args));
  }

  int64_t append(const std::string& mst_cty, const std::string& hanh_dong = "X") {
    auto id = audit::append_audit_log(*state_->db, {mst_cty, hanh_dong, "hoa_don", "1", {}, {}, {}});
    EXPECT_OK(id);
    // -1 stands for a failed write, which the expectation above has already reported, and keeps
    // the helper from reading a value that is not there.
    return id.ok() ? *id : -1;
  }

  std::string db_path() const { return harness_.db_path(); }

  testing::StartHarness harness_;
  std::shared_ptr<AppState> state_;
};

TEST_F(AuditTrail, AWrittenEntryAnswersItsIdAndOnlyItsDeliveryMarkCanChange) {
  Reply reply = call("ghi_audit_log", Json::parse(R"({"params":{"mst_cty":"0101234567","hanh_dong":"X",
                                                  "bang_du_lieu":"hoa_don","ban_ghi_id":"15"}})"));
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.text, R"({"success":true,"data":1,"error":null,"message":null})");

  // A plain connection bypasses the application's functions, so the refusals below come from the
  // database itself and hold for any program that writes to the file.
  auto conn = db::Connection::open(db_path());
  ASSERT_OK(conn);
  EXPECT_EQ(conn->execute("UPDATE audit_logs SET du_lieu_moi = 'sửa' WHERE id = 1").error(),
            "Du lieu kiem toan audit_logs la bat bien, khong the cap nhat!");
  EXPECT_EQ(conn->execute("DELETE FROM audit_logs WHERE id = 1").error(),
            "Du lieu kiem toan audit_logs la bat bien, khong the xoa!");
  // This one column has to stay writable, because the sync worker sets it after an upload.
  EXPECT_OK(conn->execute("UPDATE audit_logs SET synced_to_cloud = 1 WHERE id = 1"));
  // SHA-256 of "SOKARA-AUDIT|0101234567|X|hoa_don|15||": receivers check this very text.
  EXPECT_EQ(testing::value(db_path(),
                           "SELECT chu_ky_bao_mat || '|' || synced_to_cloud || '|' || "
                           "COALESCE(du_lieu_cu, 'NULL') || '|' || COALESCE(dia_chi_ip, 'NULL') "
                           "FROM audit_logs"),
            "5cac584946a7fdc64aef64cc6ec3eb7c9ed80fe0d1b7478f95eeaf2123fdc661|1|NULL|NULL");
}

TEST_F(AuditTrail, ARecordIdThatIsNotTextIsRejectedAndNothingIsWritten) {
  Reply reply = call("ghi_audit_log", Json::parse(R"({"params":{"mst_cty":"0101234567","hanh_dong":"X",
                                                  "bang_du_lieu":"hoa_don","ban_ghi_id":15}})"));
  // The number is refused while the arguments are being read, so the command does not run, and the
  // table stays empty. It is not turned into the text "15".
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text,
            "invalid args `params` for command `ghi_audit_log`: invalid type: integer `15`, expected a string");
  EXPECT_EQ(testing::value(db_path(), "SELECT COUNT(*) FROM audit_logs"), "0");
}

TEST_F(AuditTrail, TheSignatureCoversTheContentButNotWhoActed) {
  auto sign = [](std::optional<std::string> cu) {
    // The new data contains a bar, which goes into the signed text unescaped, as the expected text
    // below shows.
    return audit::audit_signature("0101", "X", "hoa_don", "15", cu, std::string("a|b"));
  };
  // SHA-256 of "SOKARA-AUDIT|0101|X|hoa_don|15|cũ|a|b".
  EXPECT_EQ(sign("cũ"), "ce151859059d8931eca151a6f937071ad64f8374e67f19da7644b431059d9361");
  // An absent value contributes nothing between its bars, just like an empty one.
  EXPECT_EQ(sign(std::nullopt), sign(""));

  // Absent and empty old data sign alike but are stored apart; the actor is stored, not signed.
  const int64_t absent =
      *audit::append_audit_log(*state_->db, {"0101", "X", "hoa_don", "15", {}, "a|b", std::string("an")});
  const int64_t empty = *audit::append_audit_log(*state_->db, {"0101", "X", "hoa_don", "15", "", "a|b", {}});
  // Columns are joined with "|", so the empty old data appears as nothing between two bars, the
  // absent one as NULL. The closing 1 is SQLite's true for the comparison with the signature,
  // which is equal for both rows despite their different actors.
  EXPECT_EQ(testing::rows(db_path(),
                          "SELECT id, COALESCE(du_lieu_cu, 'NULL'), COALESCE(nguoi_thuc_hien, 'NULL'), "
                          "chu_ky_bao_mat = '" +
                              sign("") + "' FROM audit_logs ORDER BY id"),
            (std::vector<std::string>{std::to_string(absent) + "|NULL|an|1", std::to_string(empty) + "||NULL|1"}));
}

TEST_F(AuditTrail, TheListWritesEveryKeyOfARowNewestFirst) {
  append("0101", "A");
  // The empty company code is kept as "" and listed as such, not as null.
  ASSERT_OK(audit::append_audit_log(*state_->db, {"", "B", "t", "k", "cũ", {}, "kế toán"}));
  Reply reply = call("lay_danh_sach_audit_log", Json::object());
  ASSERT_TRUE(reply.resolved) << reply.text;
  // Signature and time differ from run to run, so only their form is matched. The newest row is
  // spelled out key by key; the older one is shortened with .* after its action.
  const std::regex expected(
      R"(\{"success":true,"data":\[)"
      R"(\{"id":2,"mst_cty":"","hanh_dong":"B","bang_du_lieu":"t","ban_ghi_id":"k","du_lieu_cu":"cũ",)"
      R"("du_lieu_moi":null,"nguoi_thuc_hien":"kế toán","dia_chi_ip":null,"chu_ky_bao_mat":"[0-9a-f]{64}",)"
      R"("synced_to_cloud":0,"created_at":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"\},)"
      R"(\{"id":1,"mst_cty":"0101","hanh_dong":"A",.*\}\],"error":null,"message":null\})");
  EXPECT_TRUE(std::regex_match(reply.text, expected)) << reply.text;
}

// The list selects by company: a code typed with white space around it is that company's.
TEST_F(AuditTrail, TheListSelectsByCompany) {
  // The four rows get the ids 1 to 4, and row 2 belongs to no company.
  append("0101234567");
  append("");
  append("0202020202");
  append("0101234567");
  auto ids = [&](Json args) {
    std::vector<int64_t> out;
    const Json reply = Json::parse(call("lay_danh_sach_audit_log", std::move(args)).text);
    for (const auto& row : reply["data"]) out.push_back(row["id"].get<int64_t>());
    return out;
  };
  EXPECT_EQ(ids(Json::object()), (std::vector<int64_t>{4, 3, 2, 1}));
  EXPECT_EQ(ids(Json{{"mstCty", "0101234567"}}), (std::vector<int64_t>{4, 1}));
  // An empty code is a selection of its own, the rows without a company, while leaving the key out
  // lists everything.
  EXPECT_EQ(ids(Json{{"mstCty", ""}}), (std::vector<int64_t>{2}));
  EXPECT_EQ(ids(Json{{"mstCty", " 0101234567"}}), (std::vector<int64_t>{4, 1}));
  // Differs from a stored code in the last digit alone: the comparison is on the whole code, and
  // no match gives an empty list, not an error.
  EXPECT_EQ(ids(Json{{"mstCty", "0101234568"}}), (std::vector<int64_t>{}));
}

struct LimitCase {
  std::string name;
  // Two levels of nothing: std::nullopt leaves the key out, Json(nullptr) sends it as null. Both
  // must give the default.
  std::optional<Json> limit;  // none: the key is left out
  size_t rows;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class AuditListLimit : public AuditTrail, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AuditListLimit, IsClampedToOneThousand) {
  auto conn = db::Connection::open(db_path());
  ASSERT_OK(conn);
  // 1001 rows, one more than the maximum, written directly in one statement. The signature 's' is
  // a filler, as listing does not check it.
  ASSERT_TRUE(conn->exec_script("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                                "INSERT INTO audit_logs (hanh_dong, bang_du_lieu, ban_ghi_id, chu_ky_bao_mat) "
                                "SELECT 'X', 't', i, 's' FROM n")
                  .ok());
  Json args = Json::object();
  if (GetParam().limit) args["limit"] = *GetParam().limit;
  Reply reply = call("lay_danh_sach_audit_log", args);
  auto data = Json::parse(reply.text)["data"];
  EXPECT_EQ(data.size(), GetParam().rows);
  // Whatever the limit cuts off is taken from the old end; the newest row is still first.
  EXPECT_EQ(data[0]["id"], 1001);
}

// Without a limit 100 rows are given. Other values are pulled into 1 to 1000: 0 and -5 become 1, 5
// stays 5, and 5000 becomes 1000.
INSTANTIATE_TEST_SUITE_P(Limits, AuditListLimit,
                         ::testing::Values(LimitCase{"Absent", std::nullopt, 100},
                                           LimitCase{"Null", Json(nullptr), 100}, LimitCase{"Zero", Json(0), 1},
                                           LimitCase{"Negative", Json(-5), 1}, LimitCase{"Five", Json(5), 5},
                                           LimitCase{"AboveMaximum", Json(5000), 1000}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST(AuditTrailFailure, ADatabaseThatDoesNotAnswerGivesTheCommandsPrefixes) {
  testing::TempDir tmp;
  db::PoolOptions options;
  // With a single connection allowed, holding it is enough to make every other acquire wait and
  // then fail after 20 ms.
  options.max_connections = 1;
  options.acquire_timeout = std::chrono::milliseconds(20);
  auto state = std::make_shared<AppState>();
  state->db = db::Pool::open((tmp.path() / "sokara.db").string(), options).value();
  // Must stay alive until the end of the test: releasing it would let the commands below succeed.
  auto held = state->db->acquire();
  testing::CommandRunner runner(audit::commands(), state);
  // Both commands fail for the same reason and pass its text on, but each puts its own prefix in
  // front, so the user can tell a failed write from a failed read.
  EXPECT_EQ(runner
                .call("ghi_audit_log",
                      Json::parse(R"({"params":{"mst_cty":"","hanh_dong":"X","bang_du_lieu":"t","ban_ghi_id":"1"}})"))
                .text,
            std::string(R"({"success":false,"data":null,"error":"Không thể ghi audit log: )") +
                db::kAcquireTimeoutText + R"(","message":null})");
  EXPECT_EQ(runner.call("lay_danh_sach_audit_log", Json::object()).text,
            std::string(R"({"success":false,"data":null,"error":"Lỗi đọc audit log: )") + db::kAcquireTimeoutText +
                R"(","message":null})");
}

}  // namespace
}  // namespace sokara

// Every delete over the full command table: a delete of what is there succeeds; a delete of what is not there (never
// made, another company's, or deleted already) answers the failure envelope that says it was not found, with the kind
// code `not_found` beside it, and never a success.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "support/case_name.h"
#include "support/store_test.h"

namespace sokara::testing {
namespace {

// Puts each delete command of the table below through one scenario: a call for something never
// made, a call for something just made, and the same call again. The first and third must give the
// same not-found answer, the second a success. The scenario lives in one parameterized test, while
// each row brings its own set-up function, arguments and expected text. Set-up goes through the
// fixture's own commands, so it works on the same store and runner as the deletes. The order is
// fixed: the first miss needs a store where nothing has been made yet, and the last needs the
// delete to have happened.
constexpr const char* kCompany = "0101234567";
constexpr const char* kOtherCompany = "0312345678";

// The using-declarations make these helpers public here, because the set-up lambdas in the table
// are not members and reach them through a `Deletes&`.
class Deletes : public StoreTest {
 public:
  std::vector<CommandEntry> commands_under_test() override { return build_command_table(); }
  using StoreTest::data;
  using StoreTest::ok;
  using StoreTest::value;

  // A call that must resolve with success.
  void made(const std::string& name, const Json& args) {
    // A fatal assertion needs a function returning void and leaves only that function, so a caller
    // carries on after a failure here; the test body looks for it with `HasFatalFailure()`.
    const Json reply = ok(name, args);
    ASSERT_EQ(reply["success"], true) << name << ": " << reply.dump();
  }
  // The highest id in the table, whichever company owns the row, so it has to be read straight
  // after the save whose id is wanted.
  int64_t last_id(const std::string& table) { return std::stoll(value("SELECT MAX(id) FROM " + table)); }
};

struct DeleteCase {
  const char* name;
  const char* command;
  // Makes the thing (another company's first, which the delete must not find) and gives the delete's arguments.
  std::function<Json(Deletes&)> make;
  // The delete's arguments for something that was never there.
  Json nothing;
  // Compared whole with both misses, so one text must fit both sets of arguments: the Account row
  // uses 6428 in each, and the texts of the deletes by id carry no id, since 987654 is tried first
  // and a real id later.
  std::string not_found;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages; without
// it the struct would be printed as raw bytes.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

// `StoreTest` is already a GoogleTest fixture, so only the parameter interface is added;
// `TestWithParam` would bring in a second `Test` base.
class EveryDelete : public Deletes, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(EveryDelete, FindsWhatIsThereAndSaysSoOfWhatIsNot) {
  const DeleteCase& c = GetParam();
  // Uses the runner directly because the kind code is on the `Reply`, not in the envelope. `when`
  // tells the two misses apart in a failure message.
  const auto expect_not_found = [&](const Json& args, const char* when) {
    const Reply answered = runner->call(c.command, args);
    // Not found is a resolved call whose envelope reports failure, not a rejection. This check
    // comes before the parse, which expects an envelope.
    ASSERT_TRUE(answered.resolved) << when << ": " << answered.text;
    EXPECT_EQ(answered.code, "not_found") << when;
    const Json reply = Json::parse(answered.text);
    EXPECT_EQ(reply["success"], false) << when << ": " << reply.dump();
    EXPECT_EQ(reply["error"], c.not_found) << when;
    EXPECT_TRUE(reply["data"].is_null()) << when;
  };
  expect_not_found(c.nothing, "never made");
  const Json args = c.make(*this);
  // Stops here if a set-up save failed, since the lambda would still have returned arguments and
  // the delete would then fail for a misleading reason.
  ASSERT_FALSE(HasFatalFailure());
  const Json deleted = ok(c.command, args);
  EXPECT_EQ(deleted["success"], true) << deleted.dump();
  // The same arguments as the successful delete. In the Account row the other company was given a
  // 6428 too, and it must not be found in place of the one deleted.
  expect_not_found(args, "deleted already");
}

// Arguments for deletes keyed by company and code: `company_args("soTk", "6428")` gives `{"mst":
// "0101234567", "soTk": "6428"}`.
Json company_args(const char* key, const char* value) { return Json{{"mst", kCompany}, {key, value}}; }

// The rows are built when the tests are registered, but `make` runs only inside its test, so
// registration touches no store. The last lambda turns `name` into the test's suffix, so names
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, EveryDelete,
    ::testing::Values(
        DeleteCase{"Account", "ke_toan_delete_tai_khoan",
                   [](Deletes& t) {
                     t.made("ke_toan_upsert_tai_khoan",
                            {{"params", {{"mst", kOtherCompany}, {"so_tk", "6428"}, {"ten_tk", "Chi phí khác"}}}});
                     t.made("ke_toan_upsert_tai_khoan",
                            {{"params", {{"mst", kCompany}, {"so_tk", "6428"}, {"ten_tk", "Chi phí khác"}}}});
                     return company_args("soTk", "6428");
                   },
                   company_args("soTk", "6428"), "Không tìm thấy tài khoản để xóa: 6428"},
        DeleteCase{"Partner", "ke_toan_delete_doi_tuong",
                   [](Deletes& t) {
                     t.made("ke_toan_upsert_doi_tuong",
                            {{"params", {{"mst_cty", kCompany}, {"ma_dt", "KH01"}, {"ten", "Khách một"}}}});
                     return company_args("maDt", "KH01");
                   },
                   company_args("maDt", "KH01"), "Không tìm thấy đối tượng để xóa: KH01"},
        DeleteCase{"Item", "ke_toan_delete_vat_tu",
                   [](Deletes& t) {
                     t.made("ke_toan_upsert_vat_tu",
                            {{"params", {{"mst_cty", kCompany}, {"ma_vt", "GIAY_A4"}, {"ten", "Giấy A4"}}}});
                     return company_args("maVt", "GIAY_A4");
                   },
                   company_args("maVt", "GIAY_A4"), "Không tìm thấy vật tư để xóa: GIAY_A4"},
        DeleteCase{"FixedAsset", "ke_toan_delete_tscd",
                   [](Deletes& t) {
                     t.made("ke_toan_upsert_tscd", {{"params",
                                                     {{"mst_cty", kCompany},
                                                      {"ma_ts", "MAY01"},
                                                      {"ten", "Máy phát điện"},
                                                      {"nguyen_gia", 96000000},
                                                      {"so_thang_kh", 96}}}});
                     return company_args("maTs", "MAY01");
                   },
                   company_args("maTs", "MAY01"), "Không tìm thấy tài sản cố định để xóa: MAY01"},
        DeleteCase{"PostingRule", "ke_toan_delete_auto_journal_rule",
                   [](Deletes& t) {
                     t.made("ke_toan_save_auto_journal_rule",
                            {{"params", {{"mst_cty", kOtherCompany}, {"keyword", "xăng"}, {"tk_no", "6427"}}}});
                     // Read before the second save, after which `last_id` would give this
                     // company's own rule instead.
                     const int64_t others = t.last_id("auto_journal_rules");
                     // Another company's rule is not found by this company.
                     const Json theirs = t.ok("ke_toan_delete_auto_journal_rule", {{"id", others}, {"mst", kCompany}});
                     // Not a fatal assertion, because this lambda returns a `Json` and those
                     // compile only in functions returning void.
                     EXPECT_EQ(theirs["success"], false) << theirs.dump();
                     t.made("ke_toan_save_auto_journal_rule",
                            {{"params", {{"mst_cty", kCompany}, {"keyword", "điện"}, {"tk_no", "6427"}}}});
                     return Json{{"id", t.last_id("auto_journal_rules")}, {"mst", kCompany}};
                   },
                   Json{{"id", 987654}, {"mst", kCompany}}, "Không tìm thấy quy tắc hạch toán để xóa"},
        DeleteCase{"SigningToken", "ke_toan_delete_token",
                   [](Deletes& t) {
                     t.made("ke_toan_save_token",
                            {{"input", {{"mst_cty", kCompany}, {"nha_cung_cap", "VNPT-CA"}, {"loai_chu_ky", "USB"}}}});
                     // This delete takes the id alone, without a company, so the row makes no
                     // token for another company.
                     return Json{{"id", t.last_id("quan_ly_token_hsm")}};
                   },
                   Json{{"id", 987654}}, "Không tìm thấy chữ ký số để xóa"},
        DeleteCase{"Voucher", "ke_toan_delete_chung_tu",
                   [](Deletes& t) {
                     // The other company comes first so that the newest voucher is this company's:
                     // if the saves get ids 1 and 2, the arguments below carry 2. Both share the
                     // number PKT001.
                     for (const char* mst : {kOtherCompany, kCompany}) {
                       t.made("ke_toan_save_chung_tu", {{"params",
                                                         {{"mst_cty", mst},
                                                          {"so_ct", "PKT001"},
                                                          {"ngay_ct", "2025-01-15"},
                                                          {"loai_ct", "PKT"},
                                                          {"but_toan", Json::array()}}}});
                     }
                     return Json{{"mst", kCompany}, {"id", t.last_id("chung_tu")}};
                   },
                   Json{{"mst", kCompany}, {"id", 987654}}, "Không tìm thấy chứng từ"},
        DeleteCase{"ChatSession", "rag_delete_chat_session",
                   [](Deletes& t) {
                     const Json session = t.data("rag_create_chat_session", {{"params", {{"title", "Hỏi về GTGT"}}}});
                     // The id comes from the creating command's answer, as a string, so `last_id`
                     // is not used here.
                     return Json{{"sessionId", session["id"]}};
                   },
                   Json{{"sessionId", "00000000-0000-4000-8000-000000000000"}},
                   "Không tìm thấy phiên chat local để xóa"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara::testing

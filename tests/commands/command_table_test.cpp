/*
 * Checks the command table, the dispatcher's reading of arguments and the table's JSON description
 * against fixed expectations. The first tests compare names, groups and order with
 * command_groups() and command_order(), and feed small made-up lists to join_command_lists. The
 * argument tests then run the real declarations through a Dispatcher whose command bodies have
 * been removed, so an accepted call ends in the "not in this version" reply and a refused one in
 * its exact error text. The last tests look at describe_command_table and at the README block of
 * commands that have no body. Many expectations are whole sets, counts or positions, so adding,
 * moving or renaming a command usually means changing numbers or lists here as well.
 */
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_meta/commands.h"
#include "assistant/commands.h"
#include "audit/commands.h"
#include "auto_journal/commands.h"
#include "banking/commands.h"
#include "book_reports/commands.h"
#include "books/commands.h"
#include "core/app_handle.h"
#include "db/app_state.h"
#include "dispatch/dispatcher.h"
#include "inventory/commands.h"
#include "invoices/commands.h"
#include "oversight/commands.h"
#include "reports/commands.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "tax_dossiers/commands.h"
#include "tax_portal/commands.h"

namespace sokara {
namespace {

// The subsystem folders that declare each group's commands.
std::vector<std::vector<CommandEntry>> declarations_of(std::string_view group) {
  // Titles are matched letter for letter. A title not handled below gives an empty list, so a new
  // group that lists commands fails the comparison in EachGroupIsDeclaredByItsOwnSubsystems until
  // it is added here.
  if (group == "Application shell") return {app_meta::commands()};
  if (group == "Local store") return {audit::commands()};
  if (group == "Invoice register and document reading") return {invoices::commands()};
  if (group == "Accounting core") return {books::commands(), book_reports::commands(), auto_journal::commands()};
  if (group == "Tax-portal synchronisation") return {tax_portal::commands(), tax_dossiers::commands()};
  if (group == "Banking and inventory") return {banking::commands(), inventory::commands()};
  if (group == "Reports and exports") return {reports::commands()};
  if (group == "Oversight and alerts") return {oversight::commands()};
  if (group == "Document assistant") return {assistant::commands()};
  // This is the same full list that the tax-portal group uses, since these commands live in that
  // subsystem. The caller cuts it down to the names the group lists.
  if (group == "Beyond the contract") return {tax_portal::commands()};
  return {};
}

// The 130 entries are the 128 of the contract plus the two in the "Beyond the contract" group. The
// per-group counts in the next test add up to the same total.
TEST(CommandTable, HoldsTheContracts128TheCaptchaAnswerAndTheDownloadStop) {
  const auto table = build_command_table();
  ASSERT_EQ(table.size(), 130u);
  // regex_match must cover the whole name, so the braces bound its full length to 7 to 39
  // characters. A name like rag_ask, with exactly 7, is just long enough.
  const std::regex shape("[a-z0-9_]{7,39}");
  std::set<std::string> names;
  for (const auto& decl : table) {
    EXPECT_TRUE(std::regex_match(decl.name, shape)) << decl.name;
    // insert().second is false when the name is already in the set, which is how a repeated
    // declaration shows up with its name in the message.
    EXPECT_TRUE(names.insert(decl.name).second) << "duplicate " << decl.name;
  }
}

// Takes two passes over the groups. The first finds the names beyond the contract, because the
// second needs them while checking the other groups, wherever that group stands in the sequence.
TEST(CommandTable, EachGroupIsDeclaredByItsOwnSubsystems) {
  // A span only views the names and copies none, so it relies on the group's storage staying alive
  // after the first loop has ended.
  std::span<const std::string_view> beyond;
  for (const CommandGroup& group : command_groups()) {
    if (group.subsystem == "Beyond the contract") beyond = group.commands;
  }
  // Without this stop, a renamed group title would leave the span empty, and the failures below
  // would point at the tax-portal group instead of the title.
  ASSERT_FALSE(beyond.empty());
  std::vector<size_t> counts;
  for (const CommandGroup& group : command_groups()) {
    counts.push_back(group.commands.size());
    // Both sides become sets, so order and repeats inside a group do not matter here. Order is
    // checked by FollowsTheOrder and repeats by the duplicate check in the first test.
    std::set<std::string> listed(group.commands.begin(), group.commands.end());
    std::set<std::string> declared;
    for (const auto& list : declarations_of(group.subsystem)) {
      for (const auto& decl : list) declared.insert(decl.name);
    }
    // A subsystem may also serve commands beyond the contract, listed in their own group.
    if (group.subsystem == "Beyond the contract") {
      // Keeps only those declared names that the group lists. A listed name that the subsystem
      // does not declare is still caught, because it stays in listed and is absent from declared.
      std::erase_if(declared, [&](const std::string& name) { return !listed.count(name); });
    } else {
      // Takes the extra names out of an ordinary group's declarations. If such a name were also
      // listed in that group, it would remain in listed alone and the comparison would fail.
      for (const auto& name : beyond) declared.erase(std::string(name));
    }
    // Equality works both ways: a command declared but not listed fails, and so does one listed
    // but not declared.
    EXPECT_EQ(declared, listed) << group.subsystem;
  }
  // One count per group, in the sequence command_groups() gives them: 4+3+6+41+18+10+3+14+29+2 =
  // 130. Moving a command between groups keeps the total but changes two of these numbers.
  EXPECT_EQ(counts, (std::vector<size_t>{4, 3, 6, 41, 18, 10, 3, 14, 29, 2}));
}

// Compares the names as sequences, so two swapped commands fail although the set of names is
// unchanged. DescribeCommandTable relies on this order when it picks commands by position.
TEST(CommandTable, FollowsTheOrder) {
  std::vector<std::string> table;
  for (const auto& decl : build_command_table()) table.push_back(decl.name);
  // The begin and end iterators come from two separate calls, so command_order() has to refer to
  // the same underlying sequence each time.
  EXPECT_EQ(table, std::vector<std::string>(command_order().begin(), command_order().end()));
}

// One input for join_command_lists: the wanted order and the names each made-up subsystem
// declares, one inner list per subsystem. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct JoinCase {
  std::string name;
  // These views point at string literals in the cases below, which live for the whole program. A
  // view of a temporary string would dangle by the time the test runs.
  std::vector<std::string_view> order;
  std::vector<std::vector<std::string>> lists;
  std::string error;  // empty: joins
};

class JoinCommandLists : public ::testing::TestWithParam<JoinCase> {};

// An empty error means the join must succeed and give the names in the wanted order. Otherwise it
// must fail with exactly that text, so rewording a message in join_command_lists means changing
// the case too.
TEST_P(JoinCommandLists, NamesTheFirstMismatch) {
  std::vector<std::vector<CommandEntry>> lists;
  for (const auto& names : GetParam().lists) {
    // emplace_back returns a reference to the new inner list. It stays valid while the names are
    // added, since lists does not grow again until the next round.
    auto& list = lists.emplace_back();
    // Only the name is filled in, because these cases differ in nothing but names and their order.
    for (const auto& n : names) list.push_back(CommandEntry{n, {}, false, {}, {}});
  }
  // The lists are moved in and must not be read afterwards, so the result is compared with the
  // order from the parameter instead.
  auto joined = join_command_lists(GetParam().order, std::move(lists));
  if (GetParam().error.empty()) {
    // Stops the test on failure, so that the result is not dereferenced below when it holds an
    // error.
    ASSERT_OK(joined);
    std::vector<std::string> names;
    for (const auto& decl : *joined) names.push_back(decl.name);
    EXPECT_EQ(names, (std::vector<std::string>(GetParam().order.begin(), GetParam().order.end())));
  } else {
    // Stops here if the join succeeded, since there would be no error to read on the next line.
    ASSERT_FALSE(joined.ok());
    EXPECT_EQ(joined.error(), GetParam().error);
  }
}

// The first case declares a_cmd and c_cmd in one list and b_cmd in another, and expects b_cmd,
// a_cmd, c_cmd: the order decides, not the lists. Each of the other four breaks one rule, namely a
// name without a declaration, two declarations, a repeat in the order, and a declaration absent
// from the order.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinCommandLists,
    ::testing::Values(
        JoinCase{"InTheOrderGiven", {"b_cmd", "a_cmd", "c_cmd"}, {{"a_cmd", "c_cmd"}, {"b_cmd"}}, ""},
        JoinCase{
            "Missing", {"a_cmd", "b_cmd"}, {{"a_cmd"}}, "command b_cmd is in the order but no subsystem declares it"},
        JoinCase{"DeclaredTwice", {"a_cmd"}, {{"a_cmd"}, {"a_cmd"}}, "command a_cmd is declared twice"},
        JoinCase{"ListedTwice", {"a_cmd", "a_cmd"}, {{"a_cmd"}}, "command a_cmd is listed twice in the order"},
        JoinCase{
            "NotInTheOrder", {"a_cmd"}, {{"a_cmd", "z_cmd"}}, "command z_cmd is declared but missing from the order"}),
    [](const auto& info) { return info.param.name; });

// Pins the complete set of commands that can run before the application state is registered. A
// command that gains or drops needs_state fails here until the list is changed on purpose.
TEST(CommandTable, OnlyShellNetworkAndStatelessCommandsRunWithoutState) {
  std::set<std::string> stateless;
  for (const auto& decl : build_command_table()) {
    if (!decl.needs_state) stateless.insert(decl.name);
  }
  EXPECT_EQ(stateless,
            (std::set<std::string>{
                "kiem_tra_internet", "lay_thong_bao_app", "thue_dien_tu_lay_captcha", "thue_dien_tu_mo_file",
                "ke_toan_gui_canh_bao_zalo", "service_hub_gui_bao_cao_tien_do_zalo", "watchdog_gui_canh_bao_zalo",
                "rag_daily_updates", "rag_health", "rag_list_indexed_documents", "rag_ocr_costs", "rag_ocr_providers",
                "rag_ocr_toolchain_status", "rag_open_external_url", "rag_resolve_citation_url"}));
}

// The real table with every body taken out, so that calls stop right after their arguments were read.
std::vector<CommandEntry> without_bodies(std::vector<CommandEntry> table) {
  // Clearing glue leaves the name, the argument declarations and needs_state untouched, so
  // arguments are still read by the real rules while no command does its actual work. It also
  // makes built and unbuilt commands answer alike.
  for (auto& decl : table) decl.glue = nullptr;
  return table;
}

// A dispatcher over the real table's declarations, with or without the shared state registered.
class Dispatch {
 public:
  // The initialisers use tmp_, runtime_ and events_ to build app_, and app_ to build dispatcher_.
  // Members are initialised in the order they are declared in the class, whatever the order
  // written here.
  explicit Dispatch(bool with_state)
      : app_{tmp_.path(), tmp_.path(), InstallSettings{}, runtime_, events_, {}},
        dispatcher_(without_bodies(build_command_table()), app_) {
    // The state is registered after dispatcher_ has been built, so the dispatcher has to look it
    // up when a call is made and not when it is constructed.
    if (with_state) app_.states.set(std::make_shared<AppState>());
  }

  // The reply text of one call, run to its end on this thread; "resolved: ..." when the call resolved.
  std::string call(const std::string& name, const std::string& payload) {
    // An unknown command gives a short text that matches no expected reply, so a misspelt name in
    // a case fails the comparison instead of dereferencing null.
    const CommandEntry* decl = dispatcher_.find(name);
    if (!decl) return "no such command";
    Reply reply = dispatcher_.run(*decl, CallPayload{.args = Json::parse(payload)});
    // The prefix keeps the two outcomes apart: a call that resolved cannot pass for a rejection,
    // even if its text were the same.
    return reply.resolved ? "resolved: " + reply.text : reply.text;
  }

 private:
  // The order of these members matters. Each one is used by a later one, and destruction runs the
  // other way, so the dispatcher goes first and the temporary directory last.
  testing::TempDir tmp_;
  Runtime runtime_{1, 1};
  EventBus events_;
  AppHandle app_;
  Dispatcher dispatcher_;
};

// One call and its expected outcome. The test's name is built from command and name together, so
// the same name, such as Reads, may be used for many commands but only once for each.
struct Case {
  std::string name;
  std::string command;
  std::string payload;
  std::string expected;  // the exact rejection; empty: the arguments read and the call reached the missing body
};

// The reply to a call whose command has no body. In these tests it is the proof that the arguments
// were accepted, as it comes only after they have been read.
std::string not_built(const std::string& name) { return "Lệnh " + name + " chưa có trong phiên bản này của Sokara."; }

class DispatchCase : public ::testing::TestWithParam<Case> {};

TEST_P(DispatchCase, ReadsArgumentsAsDeclared) {
  // The dispatcher is built on the first case and shared by the later ones in the same process,
  // which saves building the table for each. The state is registered so that commands needing it
  // also get as far as the missing body.
  static Dispatch dispatch(true);
  const Case& c = GetParam();
  // An empty expectation is turned into the missing-body reply, so an accepted payload is also
  // checked against an exact text.
  const std::string expected = c.expected.empty() ? not_built(c.command) : c.expected;
  EXPECT_EQ(dispatch.call(c.command, c.payload), expected);
}

// The key is the top-level argument, even when the fault lies deeper. A missing question inside
// params is reported under `params`, and only the detail names the field.
std::string arg_error(const std::string& key, const std::string& name, const std::string& detail) {
  return "invalid args `" + key + "` for command `" + name + "`: " + detail;
}

// The command's name appears twice, once in the outer frame and once in the detail. For key mst of
// rag_x the detail reads "command rag_x missing required key mst".
std::string missing_key(const std::string& key, const std::string& name) {
  return arg_error(key, name, "command " + name + " missing required key " + key);
}

// A complete proposed line that the auto-journal case accepts as it stands. The date 2024-03-05
// occurs once, in ngay_hd, so the case that replaces it with 2024-02-30 changes that field and
// nothing else.
const char* kLine = R"({"id":"15_0","hd_id":15,"so_hd":"1","ky_hieu_hd":"C24T","ngay_hd":"2024-03-05",
  "mst_doi_tac":"0101234567","ten_doi_tac":"A","ten_hang":"Giấy","dvt":"ram","so_luong":2,"don_gia":50000,
  "tien_hang":100000,"tien_thue":10000,"thue_suat":"10%","tk_no":"156","tk_co":"331","tk_thue":"1331",
  "confidence":"default","match_source":"m","dien_giai":"A: Giấy","chon":true})";

// Several cases sit right at a limit. A size of 4294967295 is the largest u32 and reads, while
// 4294967296 is refused; 3000000000 fits a u32 but not an i32, whose largest value is 2147483647.
// Unknown top-level keys are ignored, as the internet check with extra shows, and an array in
// place of the argument object counts as having no keys. gtest needs unique test names, hence the
// command in front of each name.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatchCase,
    ::testing::Values(
        // Top-level keys: order of reading, presence, plain types and ranges.
        Case{"MissingKeySource", "report_frontend_crash", R"({"message":"x"})",
             missing_key("source", "report_frontend_crash")},
        Case{"Reads", "report_frontend_crash", R"({"source":"window-error","message":"x","stack":null})", ""},
        Case{"ReadsNoArguments", "lay_thong_bao_app", "{}", ""},
        Case{"ReadsNullAndMaximum", "lay_thong_bao_app", R"({"page":null,"size":4294967295})", ""},
        Case{"OutOfRangePage", "lay_thong_bao_app", R"({"page":-5})",
             arg_error("page", "lay_thong_bao_app", "invalid value: integer `-5`, expected u32")},
        Case{"OutOfRangeSize", "lay_thong_bao_app", R"({"size":4294967296})",
             arg_error("size", "lay_thong_bao_app", "invalid value: integer `4294967296`, expected u32")},
        Case{"Reads", "kiem_tra_internet", R"({"extra":1})", ""},
        Case{"MissingKeyMst", "ke_toan_list_tai_khoan", "[]", missing_key("mst", "ke_toan_list_tai_khoan")},
        Case{"MissingKeyMatkhau", "kiem_tra_ket_noi", R"({"mst":"0101234567"})",
             missing_key("matKhau", "kiem_tra_ket_noi")},
        Case{"WrongTypeString", "ke_toan_delete_chung_tu", R"({"mst":"0101234567","id":"5"})",
             arg_error("id", "ke_toan_delete_chung_tu", "invalid type: string \"5\", expected i64")},
        Case{"MissingKeyId", "ke_toan_delete_auto_journal_rule", R"({"mst":"0101234567"})",
             missing_key("id", "ke_toan_delete_auto_journal_rule")},
        Case{"OutOfRangeNam", "thong_ke", R"({"mst":"0101234567","nam":3000000000})",
             arg_error("nam", "thong_ke", "invalid value: integer `3000000000`, expected i32")},
        Case{"Reads", "dong_bo_gdt",
             R"({"mst":"0101234567","chieu":"ban_ra","tuNgay":"2024-01-01","denNgay":"2024-01-31"})", ""},
        Case{"WrongTypeString", "ke_toan_khoa_so", R"({"mst":"0101234567","ky":"2024-03","khoa":"true"})",
             arg_error("khoa", "ke_toan_khoa_so", "invalid type: string \"true\", expected a boolean")},
        Case{
            "WrongTypeFloating", "ke_toan_preview_auto_journal",
            R"({"mst":"0101234567","chieu":"mua_vao","tuNgay":"2024-01-01","denNgay":"2024-01-31","hoaDonIds":[1,2.5]})",
            arg_error("hoaDonIds", "ke_toan_preview_auto_journal", "invalid type: floating point `2.5`, expected i64")},
        Case{"WrongTypeString", "service_hub_chay_batch_hach_toan", R"({"mstList":"0101234567"})",
             arg_error("mstList", "service_hub_chay_batch_hach_toan",
                       "invalid type: string \"0101234567\", expected a sequence")},
        // A list of tax codes is read as tax codes; dates a command reads itself stay texts.
        Case{"Reads", "service_hub_chay_batch_dong_bo_kho", R"({"mstList":["0101234567","0202020202-001"]})", ""},
        Case{"HiddenCharacterInATaxCodeList", "service_hub_chay_batch_dong_bo_kho",
             "{\"mstList\":[\"0101234567\",\"01\u200b01\"]}",
             arg_error("mstList", "service_hub_chay_batch_dong_bo_kho",
                       "mã số thuế không được chứa ký tự điều khiển hay ký tự ẩn (U+200B)")},
        Case{"ReadsACutOffThatIsNoDate", "ke_toan_bao_cao_tuoi_no",
             R"({"mst":"0101234567","taiKhoan":"131","ngayChot":"31/12/2024"})", ""},
        Case{"ReadsAnEmptyStart", "ke_toan_chay_thanh_tra_thue_ao", R"({"mst":"0101234567","tuNgay":"","denNgay":""})",
             ""},
        Case{"MissingKeyDenngay", "ke_toan_tinh_gia_xuat_kho_binh_quan",
             R"({"mst":"0101234567","tuNgay":"2024-01-01"})",
             missing_key("denNgay", "ke_toan_tinh_gia_xuat_kho_binh_quan")},
        Case{"NotACalendarDay", "dong_bo_gdt_lan_dau",
             R"({"mst":"0101234567","tuNgay":"2026-12-1","denNgay":"2026-12-31"})",
             arg_error("tuNgay", "dong_bo_gdt_lan_dau",
                       R"(Ngày "2026-12-1" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD)")},
        Case{"Reads", "ke_toan_the_kho", R"({"mst":"0101234567","maVt":"GIAY","tuNgay":null})", ""},
        Case{"MissingKeyDuongdanluu", "export_excel",
             R"({"params":{"mst":"0101234567","tu_ngay":"2024-01-01","den_ngay":"2024-01-31","loai":"ca_hai"}})",
             missing_key("duongDanLuu", "export_excel")},
        // Dates inside records are calendar days as at the top, the field named; a date text is its command's.
        Case{"NestedNotACalendarDay", "lay_hoa_don",
             R"({"params":{"mst":"0101234567","tu_ngay":"2025-02-30","den_ngay":"2025-03-31","loai":"ban_ra"}})",
             arg_error("params", "lay_hoa_don",
                       R"(Ngày "2025-02-30" của trường `tu_ngay` không hợp lệ: cần một ngày có thật theo dạng )"
                       "YYYY-MM-DD")},
        Case{"NestedOptionalNotACalendarDay", "search_hoa_don",
             R"({"params":{"mst":"0101234567","query":"a","den_ngay":"31/03/2025"}})",
             arg_error("params", "search_hoa_don",
                       R"(Ngày "31/03/2025" của trường `den_ngay` không hợp lệ: cần một ngày có thật theo dạng )"
                       "YYYY-MM-DD")},
        Case{"NestedInArrayForm", "lay_hoa_don_phan_trang",
             R"({"params":["0101234567","2025-01-01","2025-13-01","ban_ra",null,null,null,null,null,null,null]})",
             arg_error("params", "lay_hoa_don_phan_trang",
                       R"(Ngày "2025-13-01" của trường `den_ngay` không hợp lệ: cần một ngày có thật theo dạng )"
                       "YYYY-MM-DD")},
        Case{"ReadsABlankApplicableDate", "rag_ask", R"({"params":{"question":"q","applicable_date":" "}})", ""},
        // Document assistant records.
        Case{"MissingKeyParams", "rag_ask", "{}", missing_key("params", "rag_ask")},
        Case{"MissingFieldQuestion", "rag_ask", R"({"params":{}})",
             arg_error("params", "rag_ask", "missing field `question`")},
        Case{"WrongTypeInteger", "rag_ask", R"({"params":{"question":true,"mst":5}})",
             arg_error("params", "rag_ask", "invalid type: integer `5`, expected a string")},
        Case{"WrongArrayLength", "rag_query", R"({"params":["q",null,null,null,null,null,null,null,null]})",
             arg_error("params", "rag_query", "invalid length 9, expected struct RagQueryParams with 11 elements")},
        Case{"WrongTypeString", "rag_create_chat_session", R"({"params":"x"})",
             arg_error("params", "rag_create_chat_session",
                       "invalid type: string \"x\", expected struct RagCreateSessionParams")},
        Case{"WrongArrayLength", "rag_create_chat_session", R"({"params":[]})",
             arg_error("params", "rag_create_chat_session",
                       "invalid length 0, expected struct RagCreateSessionParams with 1 element")},
        Case{"Reads", "rag_create_chat_session", R"({"params":[null]})", ""},
        Case{"MissingFieldDestinationPath", "rag_export_local_document_excel", R"({"params":{"doc_id":"d1"}})",
             arg_error("params", "rag_export_local_document_excel", "missing field `destination_path`")},
        Case{"WrongTypeNull", "rag_export_invoice_documents_excel",
             R"({"params":{"doc_ids":null,"destination_path":"/x.xlsx"}})",
             arg_error("params", "rag_export_invoice_documents_excel", "invalid type: null, expected a sequence")},
        Case{"WrongTypeString", "rag_import_local_document",
             R"({"params":{"source_path":"/a.pdf","index_private_rag":"true"}})",
             arg_error("params", "rag_import_local_document", "invalid type: string \"true\", expected a boolean")},
        Case{"Reads", "rag_research_ask", R"({"params":{"question":"q","query_mode":5}})", ""},
        Case{"WrongTypeFloating", "rag_daily_updates", R"({"page":1.5})",
             arg_error("page", "rag_daily_updates", "invalid type: floating point `1.5`, expected u32")},
        // Invoice, catalogue, voucher and auto-journal records.
        Case{"WrongArrayLength", "lay_hoa_don_phan_trang",
             R"({"params":["0101234567","2024-01-01","2024-01-31","ban_ra",null,null,null,null,null,null]})",
             arg_error("params", "lay_hoa_don_phan_trang",
                       "invalid length 10, expected struct TimKiemHoaDonPhanTrang with 11 elements")},
        Case{"MissingFieldQuery", "search_hoa_don", R"({"params":{"mst":"0101234567"}})",
             arg_error("params", "search_hoa_don", "missing field `query`")},
        Case{"MissingFieldMst", "ke_toan_upsert_tai_khoan",
             R"({"params":{"mst_cty":"0101234567","so_tk":"131","ten_tk":"Phải thu"}})",
             arg_error("params", "ke_toan_upsert_tai_khoan", "missing field `mst`")},
        Case{"WrongTypeFloating", "ke_toan_upsert_tai_khoan",
             R"({"params":{"mst":"0101234567","so_tk":"131","ten_tk":"x","cap":5.5}})",
             arg_error("params", "ke_toan_upsert_tai_khoan", "invalid type: floating point `5.5`, expected i64")},
        Case{"MissingFieldNguyenGia", "ke_toan_upsert_tscd",
             R"({"params":{"mst_cty":"0101234567","ma_ts":"TS1","ten":"Xe","so_thang_kh":60}})",
             arg_error("params", "ke_toan_upsert_tscd", "missing field `nguyen_gia`")},
        Case{"Reads", "ke_toan_upsert_doi_tuong", R"({"params":["0101234567","KH1","A",null,null,null,null]})", ""},
        Case{"WrongTypeNull", "ke_toan_save_chung_tu",
             R"({"params":{"mst_cty":"0101234567","so_ct":"1","ngay_ct":"2024-03-05","loai_ct":"PKT",
                 "but_toan":[{"so_tien":100},{"id":null,"so_tien":50}]}})",
             arg_error("params", "ke_toan_save_chung_tu", "invalid type: null, expected i64")},
        Case{"Reads", "ke_toan_save_chung_tu",
             R"({"params":{"mst_cty":"0101234567","so_ct":"1","ngay_ct":"2024-03-05","loai_ct":"PKT","but_toan":[]}})",
             ""},
        Case{"MissingFieldButToan", "ke_toan_save_chung_tu",
             R"({"params":{"mst_cty":"0101234567","so_ct":"1","ngay_ct":"2024-03-05","loai_ct":"PKT"}})",
             arg_error("params", "ke_toan_save_chung_tu", "missing field `but_toan`")},
        // The voucher writer refuses a voucher's day that is no calendar day with its own text.
        Case{"ReadsAVoucherDayItsWriterChecks", "ke_toan_save_chung_tu",
             R"({"params":{"mst_cty":"0101234567","so_ct":"1","ngay_ct":"2025-02-30","loai_ct":"PKT","but_toan":[]}})",
             ""},
        Case{"MissingFieldKeyword", "ke_toan_save_auto_journal_rule",
             R"({"params":{"mst_cty":"0101234567","tk_no":"156"}})",
             arg_error("params", "ke_toan_save_auto_journal_rule", "missing field `keyword`")},
        Case{"WrongTypeMap", "ke_toan_confirm_auto_journal",
             R"({"params":{"mst":"0101234567","chieu":"mua_vao","lines":{}}})",
             arg_error("params", "ke_toan_confirm_auto_journal", "invalid type: map, expected a sequence")},
        Case{"Reads", "ke_toan_confirm_auto_journal",
             std::string(R"({"params":{"mst":"0101234567","chieu":"mua_vao","lines":[)") + kLine + "]}}", ""},
        // A proposed line dates its voucher: a day that is no calendar day never reaches the books.
        Case{"LineOnNoSuchDay", "ke_toan_confirm_auto_journal",
             std::string(R"({"params":{"mst":"0101234567","chieu":"mua_vao","lines":[)") +
                 std::regex_replace(kLine, std::regex("2024-03-05"), "2024-02-30") + "]}}",
             arg_error("params", "ke_toan_confirm_auto_journal",
                       R"(Ngày "2024-02-30" của trường `ngay_hd` không hợp lệ: cần một ngày có thật theo dạng )"
                       "YYYY-MM-DD")},
        // Audit, banking and oversight records.
        Case{"WrongTypeInteger", "ghi_audit_log",
             R"({"params":{"mst_cty":"","hanh_dong":"A","bang_du_lieu":"t","ban_ghi_id":15}})",
             arg_error("params", "ghi_audit_log", "invalid type: integer `15`, expected a string")},
        Case{"MissingFieldNganHang", "ke_toan_import_sao_ke_ngan_hang",
             R"({"input":{"mst":"0101234567","so_tai_khoan":"1","chu_tai_khoan":"A","csv_content":""}})",
             arg_error("input", "ke_toan_import_sao_ke_ngan_hang", "missing field `ngan_hang`")},
        Case{"MissingFieldMstCty", "ke_toan_save_token",
             R"({"input":{"mstCty":"0101234567","nha_cung_cap":"V","loai_chu_ky":"USB_TOKEN"}})",
             arg_error("input", "ke_toan_save_token", "missing field `mst_cty`")},
        // Alert requests: camelCase names, duplicates and short arrays.
        Case{"Reads", "ke_toan_gui_canh_bao_zalo",
             R"({"request":{"mstCty":"0101234567","tieuDe":"T","noiDung":"N","mucDo":"CANH_BAO"}})", ""},
        Case{"MissingFieldMst", "ke_toan_gui_canh_bao_zalo",
             R"({"request":{"mst_cty":"0101234567","tieuDe":"T","noiDung":"N","mucDo":"CANH_BAO"}})",
             arg_error("request", "ke_toan_gui_canh_bao_zalo", "missing field `mst`")},
        Case{"DuplicateField", "ke_toan_gui_canh_bao_zalo",
             R"({"request":{"mst":"0101234567","mstCty":"0101234567","tieu_de":"T","noi_dung":"N","muc_do":"X"}})",
             arg_error("request", "ke_toan_gui_canh_bao_zalo", "duplicate field `mst`")},
        Case{"WrongArrayLength", "watchdog_gui_canh_bao_zalo", R"({"request":["0101234567",null,null,3]})",
             arg_error("request", "watchdog_gui_canh_bao_zalo",
                       "invalid length 4, expected struct WatchdogZaloAlertRequest with 7 elements")},
        Case{"Reads", "watchdog_gui_canh_bao_zalo", R"({"request":["0101234567",null,null,3,1500000]})", ""},
        Case{"WrongTypeNull", "watchdog_gui_canh_bao_zalo",
             R"({"request":{"mst":"0101234567","tong_so_hd_nguy_hiem":1,"tong_thiet_hai":1,"danh_sach_so_hd":null}})",
             arg_error("request", "watchdog_gui_canh_bao_zalo", "invalid type: null, expected a sequence")},
        Case{"WrongTypeFloating", "service_hub_gui_bao_cao_tien_do_zalo",
             R"({"request":{"tongMst":2.5,"tong_chung_tu":1,"tong_phieu_kho":1,"tong_tien":1}})",
             arg_error("request", "service_hub_gui_bao_cao_tien_do_zalo",
                       "invalid type: floating point `2.5`, expected i64")},
        Case{"MissingFieldTongPhieuKho", "service_hub_gui_bao_cao_tien_do_zalo",
             R"({"request":{"tong_mst":2,"tong_chung_tu":1,"tong_tien":1}})",
             arg_error("request", "service_hub_gui_bao_cao_tien_do_zalo", "missing field `tong_phieu_kho`")},
        Case{"DuplicateField", "ceo_gui_daily_digest_zalo",
             R"({"request":{"mst_cty":"0101234567","mstCty":"0101234567"}})",
             arg_error("request", "ceo_gui_daily_digest_zalo", "duplicate field `mst_cty`")},
        Case{"Reads", "ceo_gui_daily_digest_zalo", R"({"request":["0101234567"]})", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.command + "_" + info.param.name; });

// What a person types is bounded where it is taken: a tax code has a tax code's form, a name, number or
// description its length, so that no 15 MiB text is stored and carried by every later list.
TEST(CommandTable, AHugeTaxCodeNameNumberOrDescriptionIsRefusedInVietnamese) {
  static Dispatch dispatch(true);
  // 15 shifted left by 20 is 15 * 1048576 = 15728640 characters. They are all digits, so a tax
  // code made of them is refused for its length and not for a wrong character.
  const std::string huge(std::size_t{15} << 20, '7');
  struct Huge {
    std::string command;
    std::string payload;
    std::string expected;
  };
  // Builds the tax-code refusal. The reply quotes only the start of the value, followed by an
  // ellipsis, so it stays short however long the input was. The field part is empty for a
  // top-level argument and names the field for one inside a record.
  const auto tax_code_text = [](const std::string& field) {
    return "mã số thuế \"7777777777777777777777777777777777777…\"" + field +
           " không hợp lệ: cần 10 chữ số, 10 chữ số kèm dấu - và 3 chữ số của đơn vị phụ thuộc, hoặc 12 chữ số";
  };
  // Each payload has one oversized value and otherwise acceptable ones, so the reply can only be
  // about that value. Top-level arguments get a general text, while record fields are named in it.
  // The limits seen here are 400 characters for names, 100 for a voucher number and 2000 for a
  // description.
  const std::vector<Huge> cases = {
      {"kiem_tra_ket_noi", R"({"mst":")" + huge + R"(","matKhau":"mk"})",
       arg_error("mst", "kiem_tra_ket_noi", tax_code_text(""))},
      {"luu_cau_hinh", R"({"tenCty":")" + huge + R"(","mst":"0101234567","matKhau":"mk"})",
       arg_error("tenCty", "luu_cau_hinh", "văn bản dài hơn 400 ký tự cho phép")},
      {"ke_toan_save_chung_tu",
       R"({"params":{"mst_cty":"0101234567","so_ct":")" + huge +
           R"(","ngay_ct":"2024-03-05","loai_ct":"PKT",)"
           R"("but_toan":[]}})",
       arg_error("params", "ke_toan_save_chung_tu", "Trường `so_ct` dài hơn 100 ký tự cho phép")},
      {"ke_toan_save_chung_tu",
       R"({"params":{"mst_cty":"0101234567","so_ct":"PKT1","ngay_ct":"2024-03-05","loai_ct":"PKT","but_toan":)"
       R"([{"tk_no":"642","tk_co":"111","so_tien":1,"dien_giai":")" +
           huge + R"("}]}})",
       arg_error("params", "ke_toan_save_chung_tu", "Trường `dien_giai` dài hơn 2000 ký tự cho phép")},
      {"ke_toan_upsert_doi_tuong",
       R"({"params":{"mst_cty":"0101234567","ma_dt":"KH01","ten":")" + huge + R"(","mst":"0101234567"}})",
       arg_error("params", "ke_toan_upsert_doi_tuong", "Trường `ten` dài hơn 400 ký tự cho phép")},
      {"ke_toan_upsert_doi_tuong",
       R"({"params":{"mst_cty":"0101234567","ma_dt":"KH01","ten":"Công ty A","mst":")" + huge + R"("}})",
       arg_error("params", "ke_toan_upsert_doi_tuong", tax_code_text(" của trường `mst`"))},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every limit that has changed.
  for (const Huge& c : cases) {
    const std::string reply = dispatch.call(c.command, c.payload);
    EXPECT_EQ(reply, c.expected) << c.command << ": " << reply.substr(0, 300);
  }
}

// Shows the order of checks in a call: arguments first, then the state, then the body. Each of the
// three calls stops at a different one of these steps.
TEST(CommandTable, StatefulCommandsWaitForTheRegisteredState) {
  // Uses its own dispatcher, since the shared one in the cases above has the state registered.
  Dispatch dispatch(false);
  EXPECT_EQ(dispatch.call("health_check", "{}"),
            "Tham số `state` của lệnh `health_check`: trạng thái ứng dụng chưa được đăng ký");
  // rag_health is in the stateless list above, so the absent state does not stop it and it gets as
  // far as the missing body.
  EXPECT_EQ(dispatch.call("rag_health", "{}"), not_built("rag_health"));
  // Arguments are read before the state is looked at.
  EXPECT_EQ(dispatch.call("xoa_cau_hinh", "{}"), missing_key("mst", "xoa_cau_hinh"));
}

// Spot-checks the JSON description of the real table: a few commands, and a few records with their
// fields. Because the table keeps its bodies here, the result types can be described too.
TEST(DescribeCommandTable, NamesEveryArgumentAndRecordOnce) {
  const Json d = describe_command_table(build_command_table());
  ASSERT_EQ(d["commands"].size(), 130u);

  // Positions 2 and 3 follow command_order(). Inserting a command ahead of them shifts these
  // checks to other commands, and the name check on the next line is what reveals it.
  const Json& notices = d["commands"][2];
  EXPECT_EQ(notices["name"], "lay_thong_bao_app");
  EXPECT_EQ(notices["needs_state"], false);
  EXPECT_EQ(notices["args"], Json::parse(R"([{"key":"page","optional":true,"type":{"kind":"u32"}},
                                               {"key":"size","optional":true,"type":{"kind":"u32"}}])"));

  // What the command resolves with follows from its body.
  EXPECT_EQ(notices["result"], Json::parse(R"({"form":"envelope","type":{"kind":"record","name":"NoticePage"}})"));
  EXPECT_EQ(d["commands"][3]["result"], Json::parse(R"({"form":"null"})"));

  const Json& records = d["records"];
  size_t sent = 0;
  // Counts the records flagged as sent in arguments. Records that only appear in replies or events
  // are described in the same object but add nothing, so a new argument record raises the expected
  // number by one.
  for (const auto& [name, record] : records.items()) sent += record["in_arguments"].get<bool>() ? 1 : 0;
  EXPECT_EQ(sent, 28u) << "records that calls send";
  // NoticePage is what lay_thong_bao_app resolves with and no call sends it, so it must stay out
  // of the count above.
  EXPECT_FALSE(records["NoticePage"]["in_arguments"].get<bool>());
  EXPECT_TRUE(records["NoticePage"]["sorted_keys"].get<bool>());
  const Json& query = records["RagQueryParams"];
  // The same 11 that the dispatcher names when it refuses an array of 9 for rag_query. Stopping
  // here also guards the indexed reads below.
  ASSERT_EQ(query["fields"].size(), 11u);
  EXPECT_EQ(query["fields"][0], Json::parse(R"({"key":"question","presence":"required","type":{"kind":"text"}})"));
  EXPECT_EQ(query["fields"][3]["type"], Json::parse(R"({"kind":"list","element":{"kind":"text"}})"));

  // A nested record is listed by name and described once.
  EXPECT_EQ(records["ChungTuInput"]["fields"][7]["type"],
            Json::parse(R"({"kind":"list","element":{"kind":"record","name":"ButToan"}})"));
  // A default applies when the key is absent. An explicit null is still refused, as the
  // ke_toan_save_chung_tu case with "id":null shows.
  EXPECT_EQ(records["ButToan"]["fields"][0], Json::parse(R"({"key":"id","presence":"default","default":0,
                                                              "type":{"kind":"integer"}})"));

  const Json& watchdog = records["WatchdogZaloAlertRequest"];
  // The last two fields may be left off the array form. With 7 fields in all, an array of 5 reads
  // and one of 4 is refused, as in the watchdog cases above.
  EXPECT_EQ(watchdog["optional_tail"], 2);
  // Other spellings accepted for the first field. A caller may use one of them, but the alert
  // cases show that two spellings of one field in the same request count as a duplicate.
  EXPECT_EQ(watchdog["fields"][0]["other_keys"], Json::parse(R"(["mst","mstCty"])"));
  EXPECT_EQ(watchdog["fields"][5]["default"], Json::array());
}

// The README's list of what this build does not have names exactly the commands whose bodies are not built, so a
// user reads the truth and an engineer who lands a command takes it off the list.
TEST(CommandTable, ReadmeNamesExactlyTheCommandsNotInThisBuild) {
  // SOKARA_SOURCE_DIR must be a string literal, since it is joined to the path at compile time.
  // The file is read from the source tree, so the test needs that tree at run time.
  std::ifstream in(SOKARA_SOURCE_DIR "/README.md", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  // The markers must stand in the README exactly like this. The closing one does not contain the
  // opening one, because "end of" comes between the dash and "commands", so the two searches
  // cannot be confused.
  const std::string open = "<!-- commands not in this build -->";
  const std::string close = "<!-- end of commands not in this build -->";
  const auto from = readme.find(open);
  const auto to = readme.find(close);
  // Both markers must be found before their positions are used, as npos in the subtraction below
  // would give a meaningless range.
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // Takes the text strictly between the markers. With the opening one at 100 and 35 characters
  // long, and the closing one at 200, the block starts at 135 and is 65 long. The closing marker
  // has to come after the opening one, because the lengths are unsigned.
  const std::string block = readme.substr(from + open.size(), to - from - open.size());
  std::set<std::string> listed;
  // Every lowercase word in backticks within the block counts as a command, so a note placed there
  // must not put anything else of that form in backticks.
  const std::regex name("`([a-z0-9_]+)`");
  // The iterator refers to block and name without copying them, so both have to be named variables
  // that outlive the loop.
  for (auto it = std::sregex_iterator(block.begin(), block.end(), name); it != std::sregex_iterator(); ++it) {
    listed.insert((*it)[1].str());
  }
  // Inside this test the set hides the helper function of the same name.
  std::set<std::string> not_built;
  for (const auto& decl : build_command_table()) {
    // Reads the table as built, not the stripped copy used by Dispatch, where every command would
    // look unbuilt.
    if (!decl.glue) not_built.insert(decl.name);
  }
  // Used only for the failure message, to print both lists in full beside the mismatch.
  auto joined = [](const std::set<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += " " + n;
    return out;
  };
  // Fails in both directions: for a command without a body that the README leaves out, and for a
  // listed one that now has a body or no longer exists.
  EXPECT_EQ(listed, not_built) << "README.md lists:" << joined(listed) << "\nnot built:" << joined(not_built);
}

// The events the back end sends, each with the record of its payload described beside the replies' records.
TEST(DescribeCommandTable, ListsEveryEventWithItsPayload) {
  const Json d = describe_command_table(build_command_table());
  // A map sorts by event name, so the order in which events are described is not checked. Two
  // entries with the same name would collapse into one.
  std::map<std::string, std::string> payloads;
  for (const auto& e : d["events"]) payloads[e["name"].get<std::string>()] = e["payload"]["name"].get<std::string>();
  EXPECT_EQ(payloads, (std::map<std::string, std::string>{{"detail-backfill-progress", "BackfillStatus"},
                                                          {"gdt-company-redirect", "GdtCompanyRedirect"},
                                                          {"ocr-progress", "OcrProgress"},
                                                          {"rag-stream", "RagStreamEvent"},
                                                          {"require-captcha", "CaptchaRequest"},
                                                          {"research-progress", "ResearchProgress"}}));
  for (const auto& [name, record] : payloads) {
    // Each payload must be described among the records, or a reader of the description could not
    // resolve the name. The test stops here if it is not, before the record is indexed.
    ASSERT_TRUE(d["records"].contains(record)) << name;
    // Events travel from the back end outwards, so their payload records must not be marked as
    // something a call sends. That also keeps them out of the 28 counted in the test above.
    EXPECT_FALSE(d["records"][record]["in_arguments"].get<bool>()) << name;
  }
  EXPECT_TRUE(d["records"]["RagStreamEvent"]["sorted_keys"].get<bool>());
}

}  // namespace
}  // namespace sokara

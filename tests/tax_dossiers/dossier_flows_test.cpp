// The dossier commands over a scripted portal: what a search stores and answers, how a list is ordered, what the
// detail and the download store, which contents and file names are refused, and the small readers they share.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>

#include "core/fs.h"
#include "core/json_text.h"
#include "support/command_runner.h"
#include "support/result_assert.h"
#include "support/store_test.h"
#include "tax_dossiers/commands.h"
#include "tax_dossiers/dossier_file.h"
#include "tax_dossiers/dossier_search.h"
#include "tax_dossiers/one_shot_request.h"
#include "tax_dossiers/portal_actions.h"

namespace sokara::tax_dossiers {
namespace {

// Each test hands a command a fake portal and the test store, then checks three places: the
// serialized reply, the rows left in ho_so_thue_dien_tu, and the files under the dossier folder.
// Two kinds of failure are kept apart: a portal failure is an ok result whose reply says success
// false, while unreadable data is an error result that leaves the table and the folder as they
// were. Most tests work under this key; "0109999999" stands for a second company whose rows must
// stay separate.
constexpr const char* kMst = "0101234567";

class DossierFlows : public testing::StoreTest {
 protected:
  // A portal that answers every action with `reply` (its data, or a failure text) and keeps what it was asked.
  EtaxRequest portal(Result<Json> reply) {
    // The reply is captured by value, so it outlives the call to portal() and is the same for
    // every request. The fixture is captured by pointer, so the callable must not be used after
    // the test ends.
    return [this, reply](const std::string& action, Json payload) {
      // One entry per request, such as tax_search {"mst":"0101234567"}. Comparing the whole vector
      // therefore also checks how many requests were sent.
      asked.push_back(action + " " + write_json(payload));
      return reply;
    };
  }
  EtaxRequest portal_text(const std::string& data) { return portal(Json::parse(data)); }

  // Tests also use the absence of this folder as proof that nothing was written.
  std::filesystem::path dossier_root() const { return data_dir() / kDossierFolder; }

  std::vector<std::string> asked;
};

// A file that cannot be read gives "<missing>", which keeps it distinct from an empty file, whose
// contents are "".
std::string contents_of(const std::filesystem::path& file) {
  auto text = read_file(file);
  return text ? *text : "<missing>";
}

std::string reply_json(const records::ApiResponse& reply) { return records::write_api_response_json(reply); }

// Of three items one is stored: the second has a code that is blank once trimmed, and the third is
// no object. The reply still carries all three, so saved is 1 beside a total of 3.
TEST_F(DossierFlows, SearchStoresItemsWithACodeAndEchoesEveryItem) {
  auto reply = tim_kiem_ho_so_thue(
      portal_text(R"({"total":3,"items":[{"ma_ho_so":"A","chi_tiet":{},"tien_trinh":{}},{"ma_ho_so":" "},5]})"), *state,
      kMst);
  ASSERT_OK(reply);
  EXPECT_EQ(
      reply_json(*reply),
      R"({"success":true,"data":{"downloaded":0,"enriched":0,"files_saved":0,"items":[{"chi_tiet":{},"ma_ho_so":"A",)"
      R"("tien_trinh":{}},{"ma_ho_so":" "},5],"saved":1,"total":3,"validated":0},"error":null,"message":null})");
  EXPECT_EQ(asked, std::vector<std::string>{R"(tax_search {"mst":"0101234567"})"});
  // The two empty objects are stored differently: chi_tiet becomes NULL, tien_trinh stays "{}".
  // Absent texts are stored as empty strings, not NULL.
  EXPECT_EQ(rows("SELECT mst_cty, ma_ho_so, ten_tthc, chi_tiet_json, tien_trinh_json, raw_html, file_path "
                 "FROM ho_so_thue_dien_tu"),
            std::vector<std::string>{"0101234567|A||NULL|{}||NULL"});
}

TEST_F(DossierFlows, ARefreshKeepsStoredJsonAndPageWhenThePortalSendsNone) {
  // The code " A " is stored trimmed, which is why the second search, sending "A", meets the same
  // row instead of adding another.
  ASSERT_TRUE(tim_kiem_ho_so_thue(portal_text(R"({"total":1,"items":[{"ma_ho_so":" A ","ten_tthc":" Tờ khai ",
      "lan_nop":2,"chi_tiet":{"b":1,"a":[2]},"tien_trinh":[{"x":"ý"}],"raw_html":" <p> "}]})"),
                                  *state, kMst)
                  .ok());
  // Neither search carries a download, so the path is planted by hand to show that a refresh
  // leaves it alone.
  exec("UPDATE ho_so_thue_dien_tu SET file_path='/kept'");
  ASSERT_TRUE(
      tim_kiem_ho_so_thue(
          portal_text(R"({"total":1,"items":[{"ma_ho_so":"A","chi_tiet":null,"tien_trinh":[],"raw_html":""}]})"),
          *state, kMst)
          .ok());
  // Only some columns survive an empty refresh. The plain texts ten_tthc and lan_nop end up empty,
  // while null, [] and "" leave the earlier JSON and page in place. The page also keeps its outer
  // spaces, unlike the trimmed texts.
  EXPECT_EQ(rows("SELECT ma_ho_so, ten_tthc, lan_nop, chi_tiet_json, tien_trinh_json, raw_html, file_path "
                 "FROM ho_so_thue_dien_tu"),
            std::vector<std::string>{R"(A|||{"a":[2],"b":1}|[{"x":"ý"}]| <p> |/kept)"});
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
struct ListCase {
  std::string name;
  std::string data;
  std::string error;  // the whole rejection text
};

class UnreadableList : public DossierFlows, public ::testing::WithParamInterface<ListCase> {};

TEST_P(UnreadableList, IsRejectedWithTheReadersTextAndStoresNothing) {
  auto reply = tim_kiem_ho_so_thue(portal_text(GetParam().data), *state, kMst);
  // An accepted list is turned into "answered", so a wrong acceptance shows up as a text mismatch
  // and error() is not read from an ok result.
  EXPECT_EQ(reply.ok() ? "answered" : reply.error(), GetParam().error);
  // Several cases hold a usable item "A" next to the bad member, so a count of 0 shows that the
  // list is checked as a whole before any row is stored.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM ho_so_thue_dien_tu"), std::vector<std::string>{"0"});
}

// Counts must be whole numbers within a signed 64-bit range: 9223372036854775808 is 2^63, one past
// the largest. The last cases cover the positional form, which takes at most five elements and
// needs the first two, the items and the total; one element is too few and six are too many.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableList,
    ::testing::Values(
        ListCase{"NullTotal", R"({"total":null,"items":[{"ma_ho_so":"A"}]})",
                 "Dữ liệu danh sách không hợp lệ: invalid type: null, expected i64"},
        ListCase{"FractionCount", R"({"total":1,"enriched":1.5,"items":[{"ma_ho_so":"A"}]})",
                 "Dữ liệu danh sách không hợp lệ: invalid type: floating point `1.5`, expected i64"},
        ListCase{"TextCount", R"({"total":1,"downloaded":"1","items":[]})",
                 "Dữ liệu danh sách không hợp lệ: invalid type: string \"1\", expected i64"},
        ListCase{"CountBeyond64Bits", R"({"total":9223372036854775808,"items":[]})",
                 "Dữ liệu danh sách không hợp lệ: invalid value: integer `9223372036854775808`, expected i64"},
        ListCase{"MissingItems", R"({"total":1})", "Dữ liệu danh sách không hợp lệ: missing field `items`"},
        ListCase{"MissingTotal", R"({"items":[{"ma_ho_so":"A"}]})",
                 "Dữ liệu danh sách không hợp lệ: missing field `total`"},
        ListCase{"ItemsNotAnArray", R"({"total":1,"items":{"ma_ho_so":"A"}})",
                 "Dữ liệu danh sách không hợp lệ: invalid type: map, expected a sequence"},
        ListCase{
            "ShortArray", R"([[{"ma_ho_so":"A"}]])",
            "Dữ liệu danh sách không hợp lệ: invalid length 1, expected struct PortalSearchResult with 5 elements"},
        ListCase{"LongArray", R"([[],1,2,3,4,5])",
                 "Dữ liệu danh sách không hợp lệ: invalid length 6, expected fewer elements in array"},
        ListCase{"NotAnObject", R"("list")",
                 "Dữ liệu danh sách không hợp lệ: invalid type: string \"list\", expected struct PortalSearchResult"}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST_F(DossierFlows, SearchReadsTheArrayFormAndResolvesAPortalFailure) {
  // The positions are items, total, enriched, so 7 is the total and 1 the enriched count. The two
  // counts left out, downloaded and validated, become 0.
  auto reply = tim_kiem_ho_so_thue(portal_text(R"([[{"ma_ho_so":"A"}],7,1])"), *state, kMst);
  ASSERT_OK(reply);
  EXPECT_EQ(
      write_json(records::to_json(*reply)["data"]),
      R"({"downloaded":0,"enriched":1,"files_saved":0,"items":[{"ma_ho_so":"A"}],"saved":1,"total":7,"validated":0})");

  // The first search has already stored a row for the usual key, so a different one is needed for
  // the count of 0 below to mean anything.
  auto failed = tim_kiem_ho_so_thue(portal(Err::failed("Phiên hết hạn")), *state, "0109999999");
  ASSERT_OK(failed);
  EXPECT_EQ(reply_json(*failed), R"({"success":false,"data":null,"error":"Phiên hết hạn","message":null})");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM ho_so_thue_dien_tu WHERE mst_cty='0109999999'"), std::vector<std::string>{"0"});
}

TEST_F(DossierFlows, SearchSavesAttachedFilesAndGoesOnPastBadOnes) {
  ::testing::internal::CaptureStderr();
  // Item A is good ("aGk=" decodes to "hi"), B has a name but no content, C has a name that is a
  // directory reference, and D lacks its base64 padding. The good one comes first, and each later
  // failure must leave the next item to be handled.
  auto reply = tim_kiem_ho_so_thue(portal_text(R"({"total":4,"downloaded":9,"items":[
      {"ma_ho_so":"A","download":{"bytes_base64":"aGk=","file_name":"Tờ khai: Q1/2024?.xml"}},
      {"ma_ho_so":"B","download":{"file_name":"b.xml"}},
      {"ma_ho_so":"C","download":{"bytes_base64":"aGk=","file_name":".."}},
      {"ma_ho_so":"D","download":{"bytes_base64":"aGk"}}]})"),
                                   *state, kMst);
  // The capture is ended before the first ASSERT, because an early return would leave it open and
  // googletest allows one stderr capture at a time.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_OK(reply);
  const auto data = records::to_json(*reply)["data"];
  // A failed file does not cost its row: all four items are saved though one file is. The
  // downloaded count of 9 is the portal's own figure, passed through and not recomputed.
  EXPECT_EQ(data["saved"], 4);
  EXPECT_EQ(data["files_saved"], 1);
  EXPECT_EQ(data["downloaded"], 9);

  // The colon, slash and question mark each become one underscore; spaces and Vietnamese letters
  // stay.
  const auto file = dossier_root() / kMst / "Tờ khai_ Q1_2024_.xml";
  EXPECT_EQ(contents_of(file), "hi");
  EXPECT_EQ(rows("SELECT ma_ho_so, file_path FROM ho_so_thue_dien_tu ORDER BY ma_ho_so"),
            (std::vector<std::string>{"A|" + file.string(), "B|NULL", "C|NULL", "D|NULL"}));
  EXPECT_NE(log.find("[TaxPortal] Saved local file A: " + file.string()), std::string::npos) << log;
  EXPECT_NE(log.find("[TaxPortal] Save file B failed: Thiếu nội dung file tải về"), std::string::npos) << log;
  // The line break in the expected text pins the end of the message, so nothing may follow the
  // quoted name.
  EXPECT_NE(log.find("[TaxPortal] Save file C failed: Tên file tải về không hợp lệ: \"..\"\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("[TaxPortal] Save file D failed: File tải về không hợp lệ: "), std::string::npos) << log;
}

TEST_F(DossierFlows, ListIsNewestFilingFirstWithUndatedLast) {
  // C and D share a date, so the later id wins and D precedes C. B has an empty date and goes
  // last, and E, the newest of all, belongs to another company and must not appear.
  exec(
      "INSERT INTO ho_so_thue_dien_tu (mst_cty, ma_ho_so, ngay_nop, chi_tiet_json, synced_at) VALUES "
      "('0101234567','A','2024-03-01','{\"a\":1}','2024-05-02 01:02:03'),"
      "('0101234567','B','','[]','2024-05-02 01:02:03'),"
      "('0101234567','C','2024-05-01',NULL,'2024-05-02 01:02:03'),"
      "('0101234567','D','2024-05-01',NULL,'2024-05-02 01:02:03'),"
      "('0109999999','E','2025-01-01',NULL,'2024-05-02 01:02:03')");
  // This goes through the registered command and not a direct call, so the command's name and its
  // "mst" argument are checked too.
  testing::CommandRunner runner(commands(), state);
  Reply reply = runner.call("thue_dien_tu_lay_danh_sach", Json{{"mst", kMst}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  const Json list = Json::parse(reply.text)["data"];
  std::vector<std::string> codes;
  for (const auto& row : list) codes.push_back(row["ma_ho_so"].get<std::string>());
  EXPECT_EQ(codes, (std::vector<std::string>{"D", "C", "A", "B"}));
  // Matching the raw text makes the order of the keys count. Stored JSON is sent as an escaped
  // string and not as a nested object, and the row ends at synced_at without a raw_html member.
  EXPECT_NE(reply.text.find(R"({"id":1,"mst_cty":"0101234567","ma_ho_so":"A","ten_tthc":null,"to_khai":null,)"
                            R"("ky_tinh_thue":null,"loai_to_khai":null,"lan_nop_bo_sung":null,"lan_nop":null,)"
                            R"("co_quan_tiep_nhan":null,"ngay_nop":"2024-03-01","trang_thai":null,)"
                            R"("ho_so_dinh_kem":null,"chi_tiet_json":"{\"a\":1}","tien_trinh_json":null,)"
                            R"("file_path":null,"synced_at":"2024-05-02 01:02:03"})"),
            std::string::npos)
      << reply.text;
}

TEST_F(DossierFlows, DetailStoresWhatTheReplyHeldAndAnswersItWhole) {
  exec(
      "INSERT INTO ho_so_thue_dien_tu (mst_cty, ma_ho_so, chi_tiet_json, tien_trinh_json, raw_html) "
      "VALUES ('0101234567','A','{\"old\":1}','[1]','<old>')");
  // Unlike a search refresh, a detail reply replaces what was stored even where it brings nothing
  // usable.
  auto reply = thue_dien_tu_lay_chi_tiet(portal_text(R"({"fields":{},"raw_html":5,"extra":true})"), *state, kMst, "A");
  ASSERT_OK(reply);
  EXPECT_EQ(reply_json(*reply),
            R"({"success":true,"data":{"extra":true,"fields":{},"raw_html":5},"error":null,"message":null})");
  EXPECT_EQ(asked, std::vector<std::string>{R"(tax_detail {"ma_ho_so":"A","mst":"0101234567"})"});
  // The empty fields object is stored as "{}". The lower-case null is JSON text, not an SQL NULL,
  // which rows() prints as "NULL". A raw_html that is a number is stored as an empty string.
  EXPECT_EQ(rows("SELECT chi_tiet_json, tien_trinh_json, raw_html FROM ho_so_thue_dien_tu"),
            std::vector<std::string>{"{}|null|"});

  auto failed = thue_dien_tu_lay_chi_tiet(portal(Err::failed("Không tìm thấy hồ sơ")), *state, kMst, "A");
  ASSERT_OK(failed);
  EXPECT_EQ(reply_json(*failed), R"({"success":false,"data":null,"error":"Không tìm thấy hồ sơ","message":null})");
}

TEST_F(DossierFlows, DownloadSavesUnderTheBranchFolderAndRecordsThePath) {
  const std::string branch = "0101234567-001";
  exec("INSERT INTO ho_so_thue_dien_tu (mst_cty, ma_ho_so) VALUES ('0101234567-001','A')");
  auto reply =
      thue_dien_tu_tai_ho_so(portal_text(R"({"bytes_base64":"aGk=","file_name":"a.xml"})"), *state, branch, "A");
  ASSERT_OK(reply);
  // The dash turns into an underscore in the folder name alone; the table keeps the key with its
  // dash.
  const auto file = dossier_root() / "0101234567_001" / "a.xml";
  // The path is spliced in without JSON escaping, so the comparison relies on a temporary path
  // free of quotes and backslashes.
  EXPECT_EQ(reply_json(*reply),
            R"({"success":true,"data":{"file_path":")" + file.string() + R"("},"error":null,"message":null})");
  EXPECT_EQ(contents_of(file), "hi");
  EXPECT_EQ(rows("SELECT file_path FROM ho_so_thue_dien_tu"), std::vector<std::string>{file.string()});

  // No content is an empty file; no name is the default one.
  auto empty = thue_dien_tu_tai_ho_so(portal_text(R"({"bytes_base64":7})"), *state, branch, "A");
  // The number 7 is not text and so counts as no content. A search treats missing content as a
  // failed file, but this command accepts it.
  ASSERT_OK(empty);
  // An absent file would read as "<missing>", so "" proves that the empty file was created.
  EXPECT_EQ(contents_of(dossier_root() / "0101234567_001" / kDefaultFileName), "");
}

// The prefix is compared with the start of the error only, leaving room for details after it.
struct RefusedCase {
  std::string name;
  std::string data;
  std::string prefix;
};

class RefusedDownload : public DossierFlows, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDownload, IsRejectedAndWritesNothing) {
  exec("INSERT INTO ho_so_thue_dien_tu (mst_cty, ma_ho_so) VALUES ('0101234567','A')");
  auto reply = thue_dien_tu_tai_ho_so(portal_text(GetParam().data), *state, kMst, "A");
  ASSERT_FALSE(reply.ok());
  // With a start position of 0, rfind tries the front of the text alone: it gives 0 when the error
  // begins with the prefix and npos otherwise.
  EXPECT_EQ(reply.error().rfind(GetParam().prefix, 0), 0u) << reply.error();
  // Even the root folder must be absent, so content and name have to be checked before any folder
  // is made.
  EXPECT_FALSE(std::filesystem::exists(dossier_root()));
  EXPECT_EQ(rows("SELECT file_path FROM ho_so_thue_dien_tu"), std::vector<std::string>{"NULL"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedDownload,
    ::testing::Values(RefusedCase{"UnpaddedBase64", R"({"bytes_base64":"QQ"})", kBadContent},
                      RefusedCase{"LineBreakInBase64", R"({"bytes_base64":"aGk=\n"})", kBadContent},
                      RefusedCase{"NonZeroLeftoverBits", R"({"bytes_base64":"QR=="})", kBadContent},
                      RefusedCase{"MisplacedPadding", R"({"bytes_base64":"QQ==QQ=="})", kBadContent},
                      RefusedCase{"UrlAlphabet", R"({"bytes_base64":"-_8="})", kBadContent},
                      RefusedCase{"EmptyName", R"({"bytes_base64":"","file_name":""})", kBadFileName},
                      RefusedCase{"DotDotName", R"({"bytes_base64":"","file_name":".."})", kBadFileName},
                      RefusedCase{"ControlCharacterName", R"({"bytes_base64":"","file_name":"a\u0007.xml"})",
                                  std::string(kBadFileName) + R"("a\u0007.xml")"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(DossierNames, FileAndFolderNamesAreMadeSafe) {
  // The run after Q1 holds seven forbidden characters, counting the closing quote and the
  // backslash, and gives seven underscores: they are replaced one for one, not merged.
  EXPECT_EQ(ten_file_ho_so(R"(Tờ khai: 01/GTGT "Q1"?<>|*\ .xml)"), "Tờ khai_ 01_GTGT _Q1_______ .xml");
  EXPECT_EQ(ten_file_ho_so(""), "");
  EXPECT_EQ(company_folder_name("0101234567-001"), "0101234567_001");
  // Folder names follow a stricter rule than file names: the space, both Vietnamese letters and
  // the slash are all replaced. Four characters give four underscores, so the count is by
  // character and not by UTF-8 byte.
  EXPECT_EQ(company_folder_name(" Đà/1"), "____1");
}

TEST(DossierReaders, TextMembersAreTrimmedOrEmpty) {
  const Json item = Json::parse(R"({"a":"  x ","n":5,"z":null,"o":{},"s":"\u3000y\u00a0"})");
  EXPECT_EQ(doc_chuoi_json(item, "a"), "x");
  // Trimming covers Unicode spaces as well, here the ideographic space in front and the no-break
  // space behind.
  EXPECT_EQ(doc_chuoi_json(item, "s"), "y");
  // Numbers are not converted to text, and keys are case-sensitive, so "A" does not find "a".
  for (const char* key : {"n", "z", "o", "missing", "A"}) EXPECT_EQ(doc_chuoi_json(item, key), "") << key;
  // A value that is no object reads as empty, which lets callers pass any list element without
  // checking its type first.
  EXPECT_EQ(doc_chuoi_json(Json::array({"a"}), "a"), "");
}

TEST(DossierRequests, IdsAreTheActionAndAFreshUuid) {
  auto first = etax_request_id("tax_login");
  auto second = etax_request_id("tax_login");
  ASSERT_TRUE(first.ok() && second.ok());
  // 9 characters of "tax_login", one underscore and a 36-character UUID make 46.
  EXPECT_EQ(first->size(), 46u);
  // The fixed 4 is the UUID version for random ids, and [89ab] is its variant digit. regex_match
  // covers the whole string, so nothing may come before or after.
  EXPECT_TRUE(std::regex_match(
      *first, std::regex("tax_login_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << *first;
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace sokara::tax_dossiers

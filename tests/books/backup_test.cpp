/*
 * Checks the backup that writes a company's books to one JSON file under data_dir()/backups, and
 * the restore command that answers with that file's content. The backup is called as a function
 * with a fixed time, so exported_at can be compared exactly, while restore goes through the
 * command layer like any other call. Data is put in through the books' own commands, then the file
 * is compared as text or read back and matched with the list commands. The last tests put files of
 * their own in the backup's place to reach the failure answers.
 */
#include "books/backup.h"

#include <gtest/gtest.h>

#include "books_fixture.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::books {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

class Backup : public testing::BooksTest {
 protected:
  // 2025-03-05 08:15:30 UTC plus `extra`.
  static std::chrono::system_clock::time_point at(std::chrono::nanoseconds extra = {}) {
    // The sum is in nanoseconds because `extra` is, and the clock's own duration may be coarser,
    // so the cast has to be explicit. at(250ms) gives 08:15:30.250.
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        sys_days{std::chrono::year{2025} / 3 / 5}.time_since_epoch() + 8h + 15min + 30s + extra));
  }
  std::string backup(const std::string& mst, std::chrono::system_clock::time_point now = at()) {
    auto reply = ke_toan_cloud_backup(*state, mst, now);
    EXPECT_OK(reply);
    // EXPECT_OK doesn't end the helper, so a failed reply must not be read here. The empty text
    // then fails the caller's comparison.
    return reply.ok() ? write_json(records::to_json(*reply)) : "";
  }
};

TEST_F(Backup, WritesThePrettySnapshotOfTheActiveCataloguesAndVoucherHeaders) {
  ok("ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0101000000-001","so_tk":"111","ten_tk":"Tiền mặt"}})");
  ok("ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0101000000-001","so_tk":"112","ten_tk":"Xoá"}})");
  // 112 is saved and then deleted so that the snapshot has an inactive account to leave out.
  ok("ke_toan_delete_tai_khoan", R"({"mst":"0101000000-001","soTk":"112"})");
  ok("ke_toan_upsert_doi_tuong", R"({"params":{"mst_cty":"0101000000-001","ma_dt":"KH1","ten":"An","loai":"NCC"}})");
  ok("ke_toan_upsert_vat_tu", R"({"params":{"mst_cty":"0101000000-001","ma_vt":"GIAY","ten":"Giấy"}})");
  // The description and the journal line must not reach the file: a voucher is exported as its
  // header only, with the line's amount showing up just as tong_tien.
  ok("ke_toan_save_chung_tu",
     R"({"params":{"mst_cty":"0101000000-001","so_ct":"PKT1","ngay_ct":"2025-01-15","loai_ct":"PKT",
                                            "dien_giai":"không có trong bản sao",
                                            "but_toan":[{"tk_no":"642","tk_co":"111","so_tien":1500000}]}})");
  // The dash of a branch code becomes an underscore in the file name, while the "mst" inside the
  // file keeps the code as given.
  const std::string file = data_dir().string() + "/backups/sokara_0101000000_001.json";
  EXPECT_EQ(backup("0101000000-001", at(250ms)),
            R"({"success":true,"data":{"file":")" + file + R"("},"error":null,"message":null})");
  // The whole text is compared, which also fixes the layout: two-space indents, keys in
  // alphabetical order, amounts with a decimal part, Vietnamese letters unescaped and no line
  // break at the end.
  EXPECT_EQ(testing::contents(file), R"({
  "chung_tu": [
    {
      "id": 1,
      "loai_ct": "PKT",
      "ngay_ct": "2025-01-15",
      "so_ct": "PKT1",
      "tong_tien": 1500000.0
    }
  ],
  "doi_tuong": [
    {
      "active": 1,
      "dia_chi": null,
      "dien_thoai": null,
      "id": 1,
      "loai": "NCC",
      "ma_dt": "KH1",
      "mst": null,
      "ten": "An"
    }
  ],
  "exported_at": "2025-03-05T08:15:30.250+00:00",
  "mst": "0101000000-001",
  "tai_khoan": [
    {
      "active": 1,
      "cap": 1,
      "che_do": "tt200",
      "id": 1,
      "loai_tk": "KHAC",
      "so_tk": "111",
      "ten_tk": "Tiền mặt",
      "tk_cha": null
    }
  ],
  "vat_tu": [
    {
      "active": 1,
      "dvt": null,
      "gia_von_ton": 0.0,
      "id": 1,
      "ma_vt": "GIAY",
      "pp_gia_von": "BQ",
      "so_luong_ton": 0.0,
      "ten": "Giấy",
      "tk_kho": "156"
    }
  ]
})");
  // Nothing but the snapshot is left in the folder.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(data_dir() / "backups"), std::filesystem::directory_iterator()),
      1);
}

TEST_F(Backup, AnEmptyCompanyGetsEmptyListsAndAWholeSecondHasNoFraction) {
  // Nothing is saved for this code first, not even a settings row, and the backup still succeeds.
  backup("0202000000");
  EXPECT_EQ(testing::contents(data_dir() / "backups" / "sokara_0202000000.json"),
            "{\n  \"chung_tu\": [],\n  \"doi_tuong\": [],\n  \"exported_at\": \"2025-03-05T08:15:30+00:00\",\n"
            "  \"mst\": \"0202000000\",\n  \"tai_khoan\": [],\n  \"vat_tu\": []\n}");
}

TEST_F(Backup, RestoreGivesBackWhatTheBackupWrote) {
  ok("ke_toan_seed_tai_khoan", R"({"mst":"0101000000","cheDo":"tt200"})");
  ok("ke_toan_upsert_doi_tuong", R"({"params":{"mst_cty":"0101000000","ma_dt":"KH1","ten":"An","mst":"0300000000"}})");
  ok("ke_toan_upsert_vat_tu", R"({"params":{"mst_cty":"0101000000","ma_vt":"GIAY","ten":"Giấy","dvt":"ram"}})");
  // A voucher without lines is saved too, and must come back with a total of 0.0 rather than null.
  ok("ke_toan_save_chung_tu",
     R"({"params":{"mst_cty":"0101000000","so_ct":"1","ngay_ct":"2025-01-15","loai_ct":"PKT","but_toan":[]}})");
  ok("ke_toan_save_chung_tu", R"({"params":{"mst_cty":"0101000000","so_ct":"2","ngay_ct":"2025-01-16","loai_ct":"PC",)"
                              R"("but_toan":[{"tk_no":"642","tk_co":"1111","so_tien":2500000}]}})");
  backup("0101000000");
  // One second later, so exported_at ends in :31 and shows which of the two writes the file holds.
  backup("0101000000", at(1s));  // the second replaces the first
  const Json restored = ok("ke_toan_cloud_restore", R"({"mst":"0101000000"})");
  // Ends the test on a refusal, whose data is null and has no members for the lines below to read.
  ASSERT_EQ(restored["success"], true) << restored.dump();
  const Json& data = restored["data"]["data"];
  EXPECT_EQ(restored["data"]["file"], data_dir().string() + "/backups/sokara_0101000000.json");
  EXPECT_EQ(data["exported_at"], "2025-03-05T08:15:31+00:00");
  // The snapshot's rows must have the same fields, values and order as the list command's, so a
  // field added to one side alone fails here.
  EXPECT_EQ(data["tai_khoan"], ok("ke_toan_list_tai_khoan", R"({"mst":"0101000000"})")["data"]);
  EXPECT_EQ(data["doi_tuong"], ok("ke_toan_list_doi_tuong", R"({"mst":"0101000000"})")["data"]);
  EXPECT_EQ(data["vat_tu"], ok("ke_toan_list_vat_tu", R"({"mst":"0101000000"})")["data"]);
  // Voucher headers are spelled out instead of being compared with a list command. They come in
  // the order 1, 2, each with its five header fields.
  EXPECT_EQ(data["chung_tu"],
            Json::parse(R"([{"id":1,"loai_ct":"PKT","ngay_ct":"2025-01-15","so_ct":"1","tong_tien":0.0},
                                              {"id":2,"loai_ct":"PC","ngay_ct":"2025-01-16","so_ct":"2","tong_tien":2500000.0}])"));
}

TEST_F(Backup, RestoreAnswersWhatIsInTheFileOrWhyNot) {
  EXPECT_EQ(call("ke_toan_cloud_restore", R"({"mst":"0101000000"})"),
            R"({"success":false,"data":null,"error":"Chưa có bản sao lưu cho công ty này","message":null})");
  const auto file = data_dir() / "backups" / "sokara_0101000000.json";
  // Valid JSON that no backup would write: restore doesn't check the shape, it returns the value
  // with object keys sorted, and 2.0 stays 2.0.
  testing::put(file, "[3, {\"b\": 1, \"a\": 2.0}]");
  EXPECT_EQ(call("ke_toan_cloud_restore", R"({"mst":"0101000000"})"),
            R"({"success":true,"data":{"data":[3,{"a":2.0,"b":1}],"file":")" + file.string() +
                R"("},"error":null,"message":null})");
  // Bytes that are not UTF-8 get the same answer as a missing file, whereas readable text that
  // isn't JSON rejects the call, as the next case shows.
  testing::put(file, "\xff\xfe");
  EXPECT_EQ(ok("ke_toan_cloud_restore", R"({"mst":"0101000000"})")["error"], "Chưa có bản sao lưu cho công ty này");
  testing::put(file, "{\"mst\":");
  // Only the start of the message is compared, since the rest depends on the parser's own wording.
  EXPECT_NE(call("ke_toan_cloud_restore", R"({"mst":"0101000000"})").find("rejected: JSON không hợp lệ: "),
            std::string::npos);
  // Each bracket is one byte and one level, so the 65th byte is the first past the limit of 64.
  // The text is otherwise well formed, so depth alone causes the rejection.
  testing::put(file, std::string(100, '[') + std::string(100, ']'));
  EXPECT_EQ(call("ke_toan_cloud_restore", R"({"mst":"0101000000"})"),
            "rejected: JSON lồng sâu quá 64 cấp (tại byte 65)");
}

TEST_F(Backup, AFolderThatCannotBeMadeRejectsTheCall) {
  // An ordinary file under the folder's name keeps the folder from being created.
  testing::put(data_dir() / "backups", "not a folder");
  // Called directly because the backup() helper expects success.
  auto reply = ke_toan_cloud_backup(*state, "0101000000", at());
  ASSERT_FALSE(reply.ok());
  EXPECT_FALSE(reply.error().empty());
  // The file in the way must be left as it was, neither replaced nor emptied.
  EXPECT_EQ(testing::contents(data_dir() / "backups"), "not a folder");
}

}  // namespace
}  // namespace sokara::books

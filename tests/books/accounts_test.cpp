#include "books/accounts.h"

#include <gtest/gtest.h>

#include "books_fixture.h"

namespace sokara::books {
namespace {

using Accounts = testing::BooksTest;

TEST_F(Accounts, SeedsTheBuiltInChartOnce) {
  EXPECT_EQ(call("ke_toan_seed_tai_khoan", R"({"mst":"0101234567","cheDo":"tt200"})"),
            R"({"success":true,"data":{"seeded":29},"error":null,"message":null})");
  EXPECT_EQ(call("ke_toan_seed_tai_khoan", R"({"mst":"0101234567","cheDo":"tt200"})"),
            R"({"success":true,"data":{"reason":"already_exists","seeded":0},"error":null,"message":null})");
  EXPECT_EQ(value("SELECT COUNT(*) FROM danh_muc_tai_khoan WHERE mst_cty = '0101234567' AND active = 1"
                  " AND che_do = 'tt200' AND tk_cha IS NULL"),
            "29");
  EXPECT_EQ(rows("SELECT so_tk, ten_tk, loai_tk FROM danh_muc_tai_khoan WHERE cap <> 1"),
            std::vector<std::string>{"3331|Thuế GTGT phải nộp|NV"});
  EXPECT_EQ(value("SELECT ten_tk || '|' || loai_tk FROM danh_muc_tai_khoan WHERE so_tk = '911'"),
            "Xác định kết quả kinh doanh|KHAC");

  // A chart whose accounts were all deleted is not empty: the seed writes nothing.
  ok("ke_toan_seed_tai_khoan", R"({"mst":"0109999999","cheDo":"tt133"})");
  exec("UPDATE danh_muc_tai_khoan SET active = 0 WHERE mst_cty = '0109999999'");
  EXPECT_EQ(ok("ke_toan_seed_tai_khoan", R"({"mst":"0109999999","cheDo":"tt133"})")["data"]["seeded"], 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM danh_muc_tai_khoan WHERE mst_cty = '0109999999' AND che_do = 'tt133'"), "29");
}

TEST_F(Accounts, UpsertOverwritesWithDefaultsAndReactivates) {
  ok("ke_toan_upsert_tai_khoan",
     R"({"params":{"mst":"0101","so_tk":"1111","ten_tk":"Tiền VN","cap":2,"tk_cha":"111","loai_tk":"TS","che_do":"tt133"}})");
  ok("ke_toan_delete_tai_khoan", R"({"mst":"0101","soTk":"1111"})");
  EXPECT_EQ(value("SELECT active FROM danh_muc_tai_khoan WHERE so_tk = '1111'"), "0");
  EXPECT_EQ(call("ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0101","so_tk":"1111","ten_tk":"Tiền mặt VN"}})"),
            R"({"success":true,"data":{"so_tk":"1111"},"error":null,"message":null})");
  EXPECT_EQ(rows("SELECT id, ten_tk, cap, tk_cha, loai_tk, che_do, active FROM danh_muc_tai_khoan"),
            std::vector<std::string>{"1|Tiền mặt VN|1|NULL|KHAC|tt200|1"});
  ok("ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0101","so_tk":"1111","ten_tk":"x","loai_tk":""}})");
  EXPECT_EQ(value("SELECT loai_tk FROM danh_muc_tai_khoan"), "") << "an empty text is a value";
}

TEST_F(Accounts, ListsTheCompanysActiveAccountsByNumberAsText) {
  for (const char* so_tk : {"112", "1111", "111", "131"}) {
    ok("ke_toan_upsert_tai_khoan", Json{{"params", {{"mst", "0101"}, {"so_tk", so_tk}, {"ten_tk", "T"}}}}.dump());
  }
  ok("ke_toan_delete_tai_khoan", R"({"mst":"0101","soTk":"131"})");
  exec("INSERT INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk) VALUES ('', '100', 'chung'), ('0202', '101', 'khác')");
  EXPECT_EQ(
      call("ke_toan_list_tai_khoan", R"({"mst":"0101"})"),
      R"({"success":true,"data":[)"
      R"({"id":3,"so_tk":"111","ten_tk":"T","cap":1,"tk_cha":null,"loai_tk":"KHAC","che_do":"tt200","active":1},)"
      R"({"id":2,"so_tk":"1111","ten_tk":"T","cap":1,"tk_cha":null,"loai_tk":"KHAC","che_do":"tt200","active":1},)"
      R"({"id":1,"so_tk":"112","ten_tk":"T","cap":1,"tk_cha":null,"loai_tk":"KHAC","che_do":"tt200","active":1})"
      R"(],"error":null,"message":null})");
  EXPECT_EQ(call("ke_toan_delete_tai_khoan", R"({"mst":"0101","soTk":"999"})"),
            R"({"success":false,"data":null,"error":"Không tìm thấy tài khoản để xóa: 999","message":null})");
}

TEST_F(Accounts, DatabaseFailuresRejectTheCall) {
  exec("DROP TABLE danh_muc_tai_khoan");
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"ke_toan_seed_tai_khoan", R"({"mst":"0101","cheDo":"tt200"})"},
           {"ke_toan_list_tai_khoan", R"({"mst":"0101"})"},
           {"ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0101","so_tk":"1","ten_tk":"T"}})"},
           {"ke_toan_delete_tai_khoan", R"({"mst":"0101","soTk":"1"})"}}) {
    EXPECT_EQ(call(name, args),
              "rejected: Cơ sở dữ liệu thiếu bảng danh_muc_tai_khoan (no such table: danh_muc_tai_khoan)")
        << name;
  }
}

}  // namespace
}  // namespace sokara::books

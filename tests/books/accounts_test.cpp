/*
 * Drives the chart-of-accounts commands by name through the JSON fixture, then checks either the
 * exact reply text or the rows left in danh_muc_tai_khoan. Seeding fills a company's chart in one
 * go, upsert and delete change single accounts, and the list shows what is still active. Deleting
 * only clears the active flag, so several tests look at the table directly to see rows the list no
 * longer shows. Many queries have no company filter and expected ids count from 1, so each test
 * relies on starting with an empty table.
 */
#include "books/accounts.h"

#include <gtest/gtest.h>

#include "books_fixture.h"

namespace sokara::books {
namespace {

using Accounts = testing::BooksTest;

TEST_F(Accounts, SeedsTheBuiltInChartOnce) {
  EXPECT_EQ(call("ke_toan_seed_tai_khoan", R"({"mst":"0101234567","cheDo":"tt200"})"),
            R"({"success":true,"data":{"seeded":29},"error":null,"message":null})");
  // Repeating the seed is still a success, with seeded at 0 and a reason, so a caller can tell
  // "nothing to do" from a refusal, which has success false.
  EXPECT_EQ(call("ke_toan_seed_tai_khoan", R"({"mst":"0101234567","cheDo":"tt200"})"),
            R"({"success":true,"data":{"reason":"already_exists","seeded":0},"error":null,"message":null})");
  // All conditions sit in one count: 29 matches the seeded number only if each row is active, on
  // tt200 and without a parent account.
  EXPECT_EQ(value("SELECT COUNT(*) FROM danh_muc_tai_khoan WHERE mst_cty = '0101234567' AND active = 1"
                  " AND che_do = 'tt200' AND tk_cha IS NULL"),
            "29");
  // 3331 is the one seeded account whose cap is not 1, yet the count above shows that its tk_cha
  // is NULL too.
  EXPECT_EQ(rows("SELECT so_tk, ten_tk, loai_tk FROM danh_muc_tai_khoan WHERE cap <> 1"),
            std::vector<std::string>{"3331|Thuế GTGT phải nộp|NV"});
  EXPECT_EQ(value("SELECT ten_tk || '|' || loai_tk FROM danh_muc_tai_khoan WHERE so_tk = '911'"),
            "Xác định kết quả kinh doanh|KHAC");

  // A chart whose accounts were all deleted is not empty: the seed writes nothing.
  ok("ke_toan_seed_tai_khoan", R"({"mst":"0109999999","cheDo":"tt133"})");
  exec("UPDATE danh_muc_tai_khoan SET active = 0 WHERE mst_cty = '0109999999'");
  EXPECT_EQ(ok("ke_toan_seed_tai_khoan", R"({"mst":"0109999999","cheDo":"tt133"})")["data"]["seeded"], 0);
  // Counts rows whatever their active flag: 26 means the deactivated rows are still there and no
  // second set was added.
  EXPECT_EQ(value("SELECT COUNT(*) FROM danh_muc_tai_khoan WHERE mst_cty = '0109999999' AND che_do = 'tt133'"), "26");
}

// The sample chart of Circular 133 is the built-in one as that circular numbers and names it, and seeding it puts
// the company on that regime, which the settings' list shows and every account written after takes by default.
TEST_F(Accounts, SeedingTheChartOfCircular133PutsTheCompanyOnIt) {
  // Neither insert gives che_do_ke_toan, so both companies start from the column's default, which
  // the later check shows as tt200 for the untouched one.
  exec(
      "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('Hộ A', '0109999999', ''),"
      " ('B', '0108888888', '')");
  // The regime is matched without regard to case or surrounding spaces: " TT133 " seeds as tt133.
  EXPECT_EQ(call("ke_toan_seed_tai_khoan", R"({"mst":"0109999999","cheDo":" TT133 "})"),
            R"({"success":true,"data":{"seeded":26},"error":null,"message":null})");
  const std::string chart = "SELECT so_tk || ' ' || ten_tk FROM danh_muc_tai_khoan WHERE mst_cty = '0109999999'";
  EXPECT_EQ(value("SELECT COUNT(*) FROM danh_muc_tai_khoan WHERE so_tk IN ('621', '622', '627', '641', '5211')"), "0")
      << "not of Circular 133";
  EXPECT_EQ(rows(chart + " AND so_tk LIKE '64%' ORDER BY so_tk"),
            (std::vector<std::string>{"642 Chi phí quản lý kinh doanh", "6421 Chi phí bán hàng"}));
  EXPECT_EQ(value("SELECT cap FROM danh_muc_tai_khoan WHERE so_tk = '6421'"), "2");
  EXPECT_EQ(rows("SELECT mst, che_do_ke_toan FROM cau_hinh_cong_ty ORDER BY mst"),
            (std::vector<std::string>{"0108888888|tt200", "0109999999|tt133"}));
  const Json listed = ok("lay_danh_sach_cong_ty", "{}")["data"];
  // Stops here if the size is wrong, so that index 1 below exists. Index 1 is 'Hộ A', because the
  // list goes by name and 'B' comes first.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["che_do_ke_toan"], "tt133");
  // No che_do is passed: the account takes tt133 from its company's settings, where a company
  // without a settings row gets tt200.
  ok("ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0109999999","so_tk":"64221","ten_tk":"Xăng xe"}})");
  EXPECT_EQ(value("SELECT che_do FROM danh_muc_tai_khoan WHERE so_tk = '64221'"), "tt133");
  // A regime that is neither is refused, and nothing is written.
  EXPECT_EQ(call("ke_toan_seed_tai_khoan", R"({"mst":"0108888888","cheDo":"tt48"})"),
            R"x({"success":false,"data":null,"error":"Chế độ kế toán \"tt48\" không hợp lệ: chọn tt200 )x"
            R"x((Thông tư 200/2014/TT-BTC) hoặc tt133 (Thông tư 133/2016/TT-BTC)","message":null})x");
  EXPECT_EQ(value("SELECT COUNT(*) FROM danh_muc_tai_khoan WHERE mst_cty = '0108888888'"), "0");
}

TEST_F(Accounts, UpsertOverwritesWithDefaultsAndReactivates) {
  ok("ke_toan_upsert_tai_khoan",
     R"({"params":{"mst":"0101000000","so_tk":"1111","ten_tk":"Tiền VN","cap":2,"tk_cha":"111","loai_tk":"TS","che_do":"tt133"}})");
  ok("ke_toan_delete_tai_khoan", R"({"mst":"0101000000","soTk":"1111"})");
  EXPECT_EQ(value("SELECT active FROM danh_muc_tai_khoan WHERE so_tk = '1111'"), "0");
  EXPECT_EQ(
      call("ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0101000000","so_tk":"1111","ten_tk":"Tiền mặt VN"}})"),
      R"({"success":true,"data":{"so_tk":"1111"},"error":null,"message":null})");
  // Each field left out of the second upsert went back to its default instead of keeping its old
  // value: cap 2 to 1, tk_cha 111 to NULL, loai_tk TS to KHAC, che_do tt133 to tt200. The id is
  // still 1, so the deleted row was updated in place.
  EXPECT_EQ(rows("SELECT id, ten_tk, cap, tk_cha, loai_tk, che_do, active FROM danh_muc_tai_khoan"),
            std::vector<std::string>{"1|Tiền mặt VN|1|NULL|KHAC|tt200|1"});
  ok("ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0101000000","so_tk":"1111","ten_tk":"x","loai_tk":""}})");
  EXPECT_EQ(value("SELECT loai_tk FROM danh_muc_tai_khoan"), "") << "an empty text is a value";
}

TEST_F(Accounts, ListsTheCompanysActiveAccountsByNumberAsText) {
  // Saved out of order, giving ids 1 to 4, so the reply's order can't come from insertion. As text
  // 111 < 1111 < 112, while a numeric sort would put 1111 last.
  for (const char* so_tk : {"112", "1111", "111", "131"}) {
    ok("ke_toan_upsert_tai_khoan", Json{{"params", {{"mst", "0101000000"}, {"so_tk", so_tk}, {"ten_tk", "T"}}}}.dump());
  }
  ok("ke_toan_delete_tai_khoan", R"({"mst":"0101000000","soTk":"131"})");
  // Neither the row with an empty company code nor the other company's row may show up in the list
  // below.
  exec(
      "INSERT INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk) VALUES ('', '100', 'chung'), ('0202000000', '101', "
      "'khác')");
  EXPECT_EQ(
      call("ke_toan_list_tai_khoan", R"({"mst":"0101000000"})"),
      R"({"success":true,"data":[)"
      R"({"id":3,"so_tk":"111","ten_tk":"T","cap":1,"tk_cha":null,"loai_tk":"KHAC","che_do":"tt200","active":1},)"
      R"({"id":2,"so_tk":"1111","ten_tk":"T","cap":1,"tk_cha":null,"loai_tk":"KHAC","che_do":"tt200","active":1},)"
      R"({"id":1,"so_tk":"112","ten_tk":"T","cap":1,"tk_cha":null,"loai_tk":"KHAC","che_do":"tt200","active":1})"
      R"(],"error":null,"message":null})");
  EXPECT_EQ(call("ke_toan_delete_tai_khoan", R"({"mst":"0101000000","soTk":"999"})"),
            R"({"success":false,"data":null,"error":"Không tìm thấy tài khoản để xóa: 999","message":null})");
}

TEST_F(Accounts, DatabaseFailuresRejectTheCall) {
  // Without the table every command fails in the database itself. That rejects the call, unlike a
  // refusal such as an unknown account, which resolves with success false.
  exec("DROP TABLE danh_muc_tai_khoan");
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"ke_toan_seed_tai_khoan", R"({"mst":"0101000000","cheDo":"tt200"})"},
           {"ke_toan_list_tai_khoan", R"({"mst":"0101000000"})"},
           {"ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0101000000","so_tk":"1","ten_tk":"T"}})"},
           {"ke_toan_delete_tai_khoan", R"({"mst":"0101000000","soTk":"1"})"}}) {
    EXPECT_EQ(call(name, args),
              "rejected: Cơ sở dữ liệu thiếu bảng danh_muc_tai_khoan (no such table: danh_muc_tai_khoan)")
        << name;
  }
}

}  // namespace
}  // namespace sokara::books

/*
 * Checks the command that lists a company's stored bank transactions, through the same named calls
 * a client makes. Rows get into the store by CSV import, by the fixture's add, or by raw SQL where
 * a test needs many rows or values of the wrong type. The tests then compare either the whole
 * reply text or just the ids in order, covering field form, sorting, date bounds, the row cap,
 * fallbacks and a database error.
 */
#include "banking/transactions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking_fixture.h"

namespace sokara::testing {
namespace {

std::vector<int64_t> ids(const Json& list) {
  std::vector<int64_t> out;
  for (const Json& row : list) out.push_back(row["id"].get<int64_t>());
  return out;
}

TEST_F(BankingTest, ListAnswersTheStoredRowInRecordForm) {
  // The statement line is tab-separated, with a day-first date and Vietnamese number marks:
  // 05-03-2024 must come back as 2024-03-05, and 9.989.000,00 as 9989000.0.
  data("ke_toan_import_sao_ke_ngan_hang", Json{{"input",
                                                {{"mst", "0101000000"},
                                                 {"ngan_hang", "Techcombank"},
                                                 {"so_tai_khoan", "1903"},
                                                 {"chu_tai_khoan", "CTY A"},
                                                 {"csv_content", "05-03-2024\tFT123\tPhi\t11000\t0\t9.989.000,00"}}}});
  // Comparing the raw text also pins key order, explicit nulls and the decimal form of amounts
  // such as 11000.0.
  EXPECT_EQ(call("ke_toan_list_giao_dich_ngan_hang", Json{{"mst", "0101000000"}}),
            R"({"success":true,"data":[{"id":1,"ngan_hang":"Techcombank","so_tai_khoan":"1903","chu_tai_khoan":)"
            R"("CTY A","ngay_gd":"2024-03-05","so_chung_tu":null,"dien_giai":"Phi","phat_sinh_no":11000.0,)"
            R"("phat_sinh_co":0.0,"so_du":9989000.0,"doi_tac":null,"trang_thai_doi_soat":"chua_khop",)"
            R"("hoa_don_id":null,"chung_tu_id":null}],"error":null,"message":null})");
}

TEST_F(BankingTest, ListIsNewestFirstWithUndatedLastAndKeepsUndatedWithinBounds) {
  const int64_t a = add(BankRow{.ngay_gd = "2024-03-05", .phat_sinh_co = 1});
  const int64_t undated = add(BankRow{.ngay_gd = std::nullopt, .phat_sinh_co = 1});
  const int64_t b = add(BankRow{.ngay_gd = "2024-03-07", .phat_sinh_co = 1});
  const int64_t c = add(BankRow{.ngay_gd = "2024-03-05", .phat_sinh_co = 1});
  const int64_t d = add(BankRow{.ngay_gd = "2024-03-01", .phat_sinh_co = 1});
  // Another company's row, dated between b and d, must appear in none of the lists below.
  add(BankRow{.ngay_gd = "2024-03-06", .phat_sinh_co = 1, .mst_cty = "0202000000"});

  // a and c share March 5, so the later id, c, comes first.
  EXPECT_EQ(ids(data("ke_toan_list_giao_dich_ngan_hang", Json{{"mst", "0101000000"}})),
            (std::vector<int64_t>{b, c, a, d, undated}));
  // Both bounds are inclusive, and the undated row passes whatever bounds are given.
  EXPECT_EQ(ids(data("ke_toan_list_giao_dich_ngan_hang",
                     Json{{"mst", "0101000000"}, {"tuNgay", "2024-03-05"}, {"denNgay", "2024-03-05"}})),
            (std::vector<int64_t>{c, a, undated}));
  EXPECT_EQ(ids(data("ke_toan_list_giao_dich_ngan_hang", Json{{"mst", "0101000000"}, {"tuNgay", "2024-03-06"}})),
            (std::vector<int64_t>{b, undated}));
  // A null tuNgay leaves the lower side open, just as leaving it out does.
  EXPECT_EQ(ids(data("ke_toan_list_giao_dich_ngan_hang",
                     Json{{"mst", "0101000000"}, {"tuNgay", nullptr}, {"denNgay", "2024-03-04"}})),
            (std::vector<int64_t>{d, undated}));
}

TEST_F(BankingTest, ListGivesOnlyTheFiveHundredNewest) {
  // Row i is dated i days after 2023-01-01, so ids rise with dates and the cap of 500 must drop id
  // 1, the oldest.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501)"
      " INSERT INTO giao_dich_ngan_hang (ngan_hang, so_tai_khoan, chu_tai_khoan, ngay_gd, phat_sinh_co, mst_cty)"
      " SELECT 'VCB', '1', 'A', date('2023-01-01', '+' || i || ' days'), i, '0101000000' FROM n");
  const Json list = data("ke_toan_list_giao_dich_ngan_hang", Json{{"mst", "0101000000"}});
  ASSERT_EQ(list.size(), 500u);
  EXPECT_EQ(list.front()["id"], 501);
  EXPECT_EQ(list.back()["id"], 2);
}

TEST_F(BankingTest, ListReadsOddStoredValuesAsTheirFallbacks) {
  // SQLite accepts blobs and text in numeric columns, so a stored row can hold these mismatched
  // types.
  exec(
      "INSERT INTO giao_dich_ngan_hang (ngan_hang, so_tai_khoan, chu_tai_khoan, ngay_gd, dien_giai, phat_sinh_no,"
      " phat_sinh_co, so_du, trang_thai_doi_soat, hoa_don_id, chung_tu_id, mst_cty)"
      " VALUES (X'00', 'TK', 'A', 20240305, X'01', 'nhiều', 7, 'x', X'02', 'abc', 9, '0101000000')");
  // Unreadable values fall back field by field: the bank name to an empty string, amounts to 0.0,
  // the status to chua_khop, the others to null. The readable 7 and 9 in the same row survive.
  EXPECT_EQ(call("ke_toan_list_giao_dich_ngan_hang", Json{{"mst", "0101000000"}}),
            R"({"success":true,"data":[{"id":1,"ngan_hang":"","so_tai_khoan":"TK","chu_tai_khoan":"A",)"
            R"("ngay_gd":null,"so_chung_tu":null,"dien_giai":null,"phat_sinh_no":0.0,"phat_sinh_co":7.0,)"
            R"("so_du":0.0,"doi_tac":null,"trang_thai_doi_soat":"chua_khop","hoa_don_id":null,"chung_tu_id":9}],)"
            R"("error":null,"message":null})");
}

TEST_F(BankingTest, ADatabaseFailureRejectsTheListWithItsText) {
  exec("DROP TABLE giao_dich_ngan_hang");
  // A database error surfaces as a rejection, not as a reply with success false.
  EXPECT_EQ(call("ke_toan_list_giao_dich_ngan_hang", Json{{"mst", "0101000000"}}),
            "rejected: Cơ sở dữ liệu thiếu bảng giao_dich_ngan_hang (no such table: giao_dich_ngan_hang)");
}

}  // namespace
}  // namespace sokara::testing

// The general journal of generated books, with the odd rows that books kept by hand may hold: every row of every
// range as the plain join of lines and vouchers gives it, field for field and in its order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_reports/ledgers.h"
#include "book_reports_fixture.h"
#include "support/generated_books.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

class GeneratedJournal : public BookReportsTest {
 protected:
  void SetUp() override {
    BookReportsTest::SetUp();
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    ASSERT_OK(generate_books(
        **conn, BookGeneratorOptions{.mst = "0101", .lines = 6'000, .first_year = 2024, .years = 1, .seed = 5}));
  }

  static std::string field(const std::optional<std::string>& text) { return text.value_or("<null>"); }

  std::vector<std::string> ours(const std::string& tu, const std::string& den) {
    auto rows = book_reports::lay_dong_so_nhat_ky(*state->db, "0101", tu, den);
    EXPECT_TRUE(rows.ok()) << rows.error();
    std::vector<std::string> out;
    if (!rows.ok()) return out;
    for (const auto& r : *rows) {
      out.push_back(r.ngay_ct + "|" + r.so_ct + "|" + r.loai_ct + "|" + field(r.tk_no) + "|" + field(r.tk_co) + "|" +
                    std::to_string(r.so_tien) + "|" + field(r.dien_giai));
    }
    return out;
  }

  // The plain join of the company's lines and their vouchers, read as the journal reads a row: a text that is not
  // one is empty (or none where it may be missing), an amount that is not a number 0.
  std::vector<std::string> plain(const std::string& tu, const std::string& den) {
    auto conn = state->db->acquire();
    EXPECT_TRUE(conn.ok());
    auto stmt = (*conn)->prepare(
        "SELECT CASE WHEN typeof(ct.ngay_ct) = 'text' THEN ct.ngay_ct ELSE '' END,"
        " CASE WHEN typeof(ct.so_ct) = 'text' THEN ct.so_ct ELSE '' END,"
        " CASE WHEN typeof(ct.loai_ct) = 'text' THEN ct.loai_ct ELSE '' END,"
        " CASE WHEN typeof(bt.tk_no) = 'text' THEN bt.tk_no END, CASE WHEN typeof(bt.tk_co) = 'text' THEN bt.tk_co END,"
        " CASE WHEN typeof(bt.so_tien) IN ('integer', 'real') THEN bt.so_tien ELSE 0 END,"
        " CASE WHEN typeof(COALESCE(bt.dien_giai, ct.dien_giai)) = 'text' THEN COALESCE(bt.dien_giai, ct.dien_giai) END"
        " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE bt.mst_cty = '0101'"
        " AND ct.ngay_ct >= ?1 AND ct.ngay_ct <= ?2 AND (bt.tk_no IS NOT NULL OR bt.tk_co IS NOT NULL)"
        " ORDER BY ct.ngay_ct, ct.id, bt.id");
    EXPECT_TRUE(stmt.ok() && stmt->bind_all(tu, den).ok());
    std::vector<std::string> out;
    const auto text = [&](int c) { return stmt->is_null(c) ? std::string("<null>") : stmt->column_text(c); };
    for (auto row = stmt->step(); row.ok() && *row; row = stmt->step()) {
      out.push_back(text(0) + "|" + text(1) + "|" + text(2) + "|" + text(3) + "|" + text(4) + "|" +
                    std::to_string(stmt->column_double(5)) + "|" + text(6));
    }
    return out;
  }
};

TEST_F(GeneratedJournal, EveryRangeGivesThePlainJoinsRows) {
  // Rows the voucher writer never makes: lines of 0101 on vouchers of two other companies, a voucher moved to
  // another day after its lines were written, a line moved to another voucher, a line that moves only stock, an
  // account and an amount that are not what they should be, and a voucher dated by a number.
  exec(
      "INSERT INTO chung_tu (id, mst_cty, so_ct, ngay_ct, loai_ct, dien_giai) VALUES"
      " (800001, '0202', 'X1', '2024-03-10', 'PKT', 'của 0202'), (800002, '0303', 'X2', '2024-03-10', 'PKT', NULL),"
      " (800003, '0101', 'X3', 20240310, 'PKT', NULL), (800004, '0101', 'X4', '2024-03-31', 'PC', 'cuối tháng');"
      "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien, dien_giai) VALUES"
      " ('0101', 800001, '642', '111', 5, NULL), ('0202', 800001, '111', '511', 6, NULL),"
      " ('0101', 800002, '642', '331', 7, 'dòng'), ('0101', 800003, '642', '111', 8, NULL),"
      " ('0101', 800004, NULL, NULL, 9, 'chỉ nhập kho'), ('0101', 800004, 642, '111', 'mười', NULL),"
      " ('0101', 800004, NULL, '111', 11, NULL);"
      "UPDATE chung_tu SET ngay_ct = '2024-04-02' WHERE id = (SELECT MIN(id) FROM chung_tu WHERE ngay_ct = "
      "'2024-03-15');"
      "UPDATE but_toan SET chung_tu_id = 800004 WHERE id = (SELECT MIN(id) FROM but_toan WHERE chung_tu_id ="
      " (SELECT MIN(id) FROM chung_tu WHERE ngay_ct = '2024-03-20'))");
  struct Case {
    const char* name;
    const char* tu;
    const char* den;
    bool has_rows;
  };
  for (const Case& c : {
           Case{"March", "2024-03-01", "2024-03-31", true},
           Case{"TheYear", "2024-01-01", "2024-12-31", true},
           Case{"OneDayOfThreeCompanies", "2024-03-10", "2024-03-10", true},
           Case{"TheDayAVoucherMovedTo", "2024-04-02", "2024-04-02", true},
           Case{"AnEmptyMonth", "2025-02-01", "2025-02-28", false},
           Case{"Reversed", "2024-03-31", "2024-03-01", false},
           Case{"EndsThatAreNoDates", "2024", "2024-03-10", true},
           Case{"EmptyEnds", "", "2024-01-05", true},
       }) {
    SCOPED_TRACE(c.name);
    const auto expected = plain(c.tu, c.den);
    EXPECT_EQ(ours(c.tu, c.den), expected);
    EXPECT_EQ(!expected.empty(), c.has_rows);
  }
}

// Vouchers or lines that cannot be read fail the journal of any period, also one that holds no line: the day
// totals alone never answer it.
TEST_F(GeneratedJournal, TablesThatCannotBeReadFailEveryPeriod) {
  for (const char* table : {"chung_tu", "but_toan"}) {
    SCOPED_TRACE(table);
    exec(std::string("ALTER TABLE ") + table + " RENAME TO " + table + "_tam");
    for (const auto& [tu, den] : {std::pair{"2025-02-01", "2025-02-28"}, std::pair{"2024-03-01", "2024-03-31"}}) {
      auto rows = book_reports::lay_dong_so_nhat_ky(*state->db, "0101", tu, den);
      ASSERT_FALSE(rows.ok()) << tu;
      EXPECT_NE(rows.error().find(table), std::string::npos) << rows.error();
    }
    exec(std::string("ALTER TABLE ") + table + "_tam RENAME TO " + table);
  }
  EXPECT_TRUE(ours("2025-02-01", "2025-02-28").empty());
}

}  // namespace
}  // namespace sokara::testing

// The general ledger of generated books, large enough that its lines and vouchers are read in parts side by side:
// every row, of the account and of the accounts below it, as the plain join of lines and vouchers gives it, whether
// the pool has connections to spare or none.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "book_reports/ledgers.h"
#include "book_reports_fixture.h"
#include "core/dates.h"
#include "support/generated_books.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

class GeneratedLedger : public BookReportsTest {
 protected:
  void SetUp() override {
    BookReportsTest::SetUp();
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    ASSERT_OK(generate_books(
        **conn, BookGeneratorOptions{.mst = "0101", .lines = 20'000, .first_year = 2024, .years = 1, .seed = 11}));
  }

  // "date|number|account|debit|credit|text" of every row, and the totals.
  static std::vector<std::string> shown(const book_reports::AccountLedger& ledger) {
    std::vector<std::string> out;
    double no = 0, co = 0;
    for (const auto& row : ledger.items) {
      out.push_back(row.ngay_ct + "|" + row.so_ct + "|" + row.tai_khoan + "|" + std::to_string(row.phat_sinh_no) + "|" +
                    std::to_string(row.phat_sinh_co) + "|" + row.dien_giai.value_or("<none>"));
      no += row.phat_sinh_no;
      co += row.phat_sinh_co;
    }
    EXPECT_EQ(ledger.tong_no, no);
    EXPECT_EQ(ledger.tong_co, co);
    return out;
  }
  // The plain join: a row for each side of a line whose account is `tk` or begins with it (a line with one account
  // on both sides only as its debit), by voucher date, voucher, line and the debit first.
  std::vector<std::string> plain(const std::string& tk, const std::string& tu, const std::string& den) {
    auto conn = state->db->acquire();
    EXPECT_TRUE(conn.ok());
    auto stmt = (*conn)->prepare(
        "SELECT ngay_ct, so_ct, tk, debit, so_tien, dien_giai FROM ("
        " SELECT ct.ngay_ct, ct.so_ct, bt.tk_no AS tk, 1 AS debit, bt.so_tien,"
        " COALESCE(bt.dien_giai, ct.dien_giai) AS dien_giai, ct.id AS voucher, bt.id AS line"
        " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE bt.mst_cty = '0101'"
        " AND substr(bt.tk_no, 1, length(?1)) = ?1 AND ct.ngay_ct >= ?2 AND ct.ngay_ct <= ?3"
        " UNION ALL"
        " SELECT ct.ngay_ct, ct.so_ct, bt.tk_co, 0, bt.so_tien, COALESCE(bt.dien_giai, ct.dien_giai), ct.id, bt.id"
        " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE bt.mst_cty = '0101'"
        " AND substr(bt.tk_co, 1, length(?1)) = ?1 AND bt.tk_no IS NOT bt.tk_co"
        " AND ct.ngay_ct >= ?2 AND ct.ngay_ct <= ?3)"
        " ORDER BY ngay_ct, voucher, line, debit DESC");
    EXPECT_TRUE(stmt.ok() && stmt->bind_all(tk, tu, den).ok());
    std::vector<std::string> out;
    for (auto row = stmt->step(); row.ok() && *row; row = stmt->step()) {
      const bool debit = stmt->column_int64(3) == 1;
      const double amount = stmt->column_double(4);
      out.push_back(stmt->column_text(0) + "|" + stmt->column_text(1) + "|" + stmt->column_text(2) + "|" +
                    std::to_string(debit ? amount : 0) + "|" + std::to_string(debit ? 0 : amount) + "|" +
                    (stmt->column_type(5) == db::ColumnType::null ? "<none>" : stmt->column_text(5)));
    }
    return out;
  }
};

TEST_F(GeneratedLedger, EveryRowIsThePlainJoinsWithConnectionsToSpareOrNone) {
  for (const bool pool_exhausted : {false, true}) {
    // Every other connection of the pool lent: each part is then read through the ledger's own connection.
    std::vector<db::PooledConnection> held;
    if (pool_exhausted) {
      for (int i = 0; i < 4; ++i) {
        auto conn = state->db->acquire();
        ASSERT_OK(conn);
        held.push_back(std::move(*conn));
      }
    }
    for (const char* tk : {"331", "131", "642", "6421", "999", "1"}) {
      for (const auto& [tu, den] : {std::pair{"2024-01-01", "2024-12-31"}, std::pair{"2024-03-01", "2024-03-31"},
                                    std::pair{"2024-02-29", "2024-02-29"}, std::pair{"2023-01-01", "2025-12-31"}}) {
        auto ledger = book_reports::ke_toan_so_cai(*state->db, "0101", tk, tu, den);
        ASSERT_OK(ledger);
        EXPECT_EQ(shown(*ledger), plain(tk, tu, den))
            << tk << " " << tu << ".." << den << " exhausted " << pool_exhausted;
      }
    }
  }
  // Large enough that the vouchers of one account's year come in several parts.
  EXPECT_GT(plain("331", "2024-01-01", "2024-12-31").size(), 4096u);
}

// A long range is read in spans of days, each ending where the next begins: a voucher dated with a time of day, or in
// a text that sorts between two days, shows as the plain join shows it, whichever span its text falls in.
TEST_F(GeneratedLedger, DatesWithATimeOrOtherTextsShowAsThePlainJoinsOnEveryDayOfALongRange) {
  {
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    ASSERT_OK((*conn)->exec_script("BEGIN"));
    for (int day = 0; day < 366; ++day) {
      const std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::year(2024) / 1 / 1) +
                                            std::chrono::days(day)};
      const std::string date = iso_date(ymd);
      // Unpadded, as some older books wrote it: "2024-1-5" sorts between September and October.
      const std::string unpadded =
          fmt::format("2024-{}-{}", static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
      for (const std::string& stored : {date + " 23:59", date + "T00:00", date + "x", unpadded}) {
        ASSERT_OK(
            (*conn)->execute("INSERT INTO chung_tu (mst_cty, so_ct, ngay_ct, loai_ct) VALUES ('0101', ?1, ?2, 'PKT')",
                             "T" + stored, stored));
        ASSERT_OK((*conn)->execute(
            "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien) VALUES ('0101', last_insert_rowid(),"
            " '6428', '111', 1)"));
      }
    }
    ASSERT_OK((*conn)->exec_script("COMMIT"));
  }
  for (const auto& [tu, den] : {std::pair{"2024-01-01", "2024-12-31"}, std::pair{"2024-01-15", "2024-03-15"},
                                std::pair{"2024-02-01", "2024-02-28"}, std::pair{"2024-12-25", "2024-12-31"}}) {
    for (const char* tk : {"642", "6428", "111"}) {
      auto ledger = book_reports::ke_toan_so_cai(*state->db, "0101", tk, tu, den);
      ASSERT_OK(ledger);
      EXPECT_EQ(shown(*ledger), plain(tk, tu, den)) << tk << " " << tu << ".." << den;
    }
  }
}

// Vouchers numbered far apart or against their dates among the generated ones: each row still names its own
// voucher's number, date and text, as the plain join gives them.
TEST_F(GeneratedLedger, VouchersNumberedFarApartOrAgainstTheirDatesShowAsThePlainJoins) {
  struct Case {
    const char* name;
    const char* account;
    int64_t first_id;  // the voucher of the first day
    int64_t step;      // between the ids of consecutive days
  };
  const std::vector<Case> cases = {{"Numbered in turn", "8111", 3'000'000, 1},
                                   {"Numbered far apart", "8112", 4'000'000, 100'000},
                                   {"Numbered against the dates", "8113", 900'000'000, -7},
                                   {"Far below and above the generated ones", "8114", -50'000, 1'000'000'000}};
  {
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    ASSERT_OK((*conn)->exec_script("BEGIN"));
    for (const Case& c : cases) {
      for (int day = 0; day < 300; ++day) {
        const std::string date = iso_date(std::chrono::year_month_day{
            std::chrono::sys_days(std::chrono::year(2024) / 1 / 1) + std::chrono::days(day)});
        const int64_t id = c.first_id + c.step * day;
        ASSERT_OK((*conn)->execute(
            "INSERT INTO chung_tu (id, mst_cty, so_ct, ngay_ct, loai_ct, dien_giai) VALUES (?1, '0101', ?2, ?3, 'PKT',"
            " ?4)",
            id, std::string(c.account) + "-" + std::to_string(day), date, "Chi phí " + std::to_string(id)));
        // Every third voucher has two lines on the account, one with a text of its own.
        for (int line = 0; line < (day % 3 == 0 ? 2 : 1); ++line) {
          ASSERT_OK((*conn)->execute(
              "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien, dien_giai) VALUES ('0101', ?1, ?2,"
              " '111', ?3, ?4)",
              id, std::string(c.account), 1000 + day,
              line == 1 ? std::optional<std::string>("Dòng riêng") : std::optional<std::string>()));
        }
      }
    }
    ASSERT_OK((*conn)->exec_script("COMMIT"));
  }
  for (const Case& c : cases) {
    for (const auto& [tu, den] : {std::pair{"2024-01-01", "2024-12-31"}, std::pair{"2024-02-10", "2024-06-30"}}) {
      auto ledger = book_reports::ke_toan_so_cai(*state->db, "0101", c.account, tu, den);
      ASSERT_OK(ledger);
      EXPECT_EQ(shown(*ledger), plain(c.account, tu, den)) << c.name << " " << tu << ".." << den;
      EXPECT_FALSE(ledger->items.empty()) << c.name;
    }
  }
  // And all of them at once, under the account above them and among the generated lines of the year.
  for (const char* tk : {"811", "8"}) {
    auto ledger = book_reports::ke_toan_so_cai(*state->db, "0101", tk, "2024-01-01", "2024-12-31");
    ASSERT_OK(ledger);
    EXPECT_EQ(shown(*ledger), plain(tk, "2024-01-01", "2024-12-31")) << tk;
  }
}

}  // namespace
}  // namespace sokara::testing

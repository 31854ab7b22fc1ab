/*
 * Checks that the day totals in journal_day_totals stay equal to the journal lines they sum, and
 * that the reads by period and by company return the right amounts. Most tests fill the same small
 * books of two companies with seed(), change them through the writers or by plain SQL, then
 * compare rows as text. The expected side is mostly a second sum made by SQLite straight from
 * but_toan and chung_tu, so an error in the kept totals cannot hide in both. seed() has to run
 * first, because the changes address vouchers by the ids it stores. The last test starts from an
 * older store and lets the migrations build the totals.
 */
#include "books/journal_totals.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "books/companies.h"
#include "books/voucher_writer.h"
#include "books_fixture.h"
#include "db/migrations.h"
#include "support/case_name.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/voucher_seed.h"

namespace sokara::books {
namespace {

// The journal summed line by line in the shape of the day totals: voucher company, voucher date, line company, the
// two accounts (one that is not text as ''), the summed amount (one that is not a number as 0) and the line count.
constexpr const char* kFromJournal =
    "SELECT c.mst_cty, quote(c.ngay_ct), b.mst_cty,"
    " quote(CASE WHEN typeof(b.tk_no) IN ('text', 'null') THEN b.tk_no ELSE '' END) AS no,"
    " quote(CASE WHEN typeof(b.tk_co) IN ('text', 'null') THEN b.tk_co ELSE '' END) AS co,"
    " TOTAL(CASE WHEN typeof(b.so_tien) IN ('integer', 'real') THEN b.so_tien END), COUNT(*)"
    " FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id GROUP BY 1, 2, 3, 4, 5 ORDER BY 1, 2, 3, 4, 5";
// Columns and order match kFromJournal, so the two results compare row by row. quote() keeps NULL,
// text and numbers apart. The seeded 100 and 50.5 on 642/111 give
// 0101000000|'2024-12-31'|0101000000|'642'|'111'|150.5|2.
constexpr const char* kKept =
    "SELECT voucher_mst_cty, quote(ngay_ct), mst_cty, quote(tk_no), quote(tk_co), so_tien, line_count"
    " FROM journal_day_totals ORDER BY 1, 2, 3, 4, 5";

// The line's company is left unset here; tests that need a line of another company than its
// voucher's insert it by SQL.
ButToan line(std::optional<std::string> tk_no, std::optional<std::string> tk_co, double so_tien) {
  ButToan out;
  out.tk_no = std::move(tk_no);
  out.tk_co = std::move(tk_co);
  out.so_tien = so_tien;
  return out;
}

// Company, number and date are all strings, so swapping them compiles; the order is company,
// number, date.
NewVoucher voucher(std::string mst, std::string so_ct, std::string ngay_ct, std::vector<ButToan> lines) {
  NewVoucher out;
  out.mst_cty = std::move(mst);
  out.so_ct = std::move(so_ct);
  out.ngay_ct = std::move(ngay_ct);
  out.loai_ct = "PKT";
  out.but_toan = std::move(lines);
  return out;
}

// Everything is public because the changes in Case are lambdas outside the class that get the
// fixture by reference.
class JournalTotals : public testing::BooksTest {
 public:
  // The cases below change the books through these.
  using testing::BooksTest::exec;
  using testing::BooksTest::state;

  // A refused write is recorded as a failure but does not stop the test; the id is then 0.
  int64_t write(const NewVoucher& v) {
    auto written = write_voucher(*state->db, v, DuplicateNumber::Fail);
    EXPECT_TRUE(written.ok() && written->outcome == WriteOutcome::Written) << v.so_ct;
    return written.ok() ? written->id : 0;
  }

  // Two companies' books on both sides of a year's end, two lines of one pair on one day among them.
  void seed() {
    // Half a đồng: books kept before the voucher writer refused fractions, stored by hand.
    last_of_year = testing::seed_stored_voucher(
        *state->db, voucher("0101000000", "PKT1", "2024-12-31",
                            {line("642", "111", 100), line("642", "111", 50.5), line("133", "111", 15)}));
    // Whole amounts, so this one can go through the voucher writer.
    first_of_year =
        write(voucher("0101000000", "PKT2", "2025-01-01", {line("111", "511", 300), line("131", "511", 20)}));
    // Same number, date and accounts as the first company's voucher, so totals that mixed the
    // companies would show 220.5 instead of 150.5 and 70.
    other_company = write(voucher("0202000000", "PKT1", "2024-12-31", {line("642", "111", 70)}));
  }

  // Voucher ids, 0 until seed() has run.
  int64_t last_of_year = 0, first_of_year = 0, other_company = 0;
};

// One way of changing the seeded books; the name also becomes part of the test's name.
struct Case {
  std::string name;
  std::function<void(JournalTotals&)> change;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures; without it
// the object would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A separate fixture, so that the plain TEST_F cases on JournalTotals need no parameter. The
// leading :: is required: inside sokara, a bare testing means sokara::testing.
class JournalTotalsAfter : public JournalTotals, public ::testing::WithParamInterface<Case> {};

// Whatever path writes the journal, the kept totals equal the journal summed afresh, in the same transaction.
TEST_P(JournalTotalsAfter, TheTotalsEqualTheJournalSummedAfresh) {
  seed();
  GetParam().change(*this);
  const auto kept = rows(kKept);
  EXPECT_EQ(kept, rows(kFromJournal));
  // Two empty results would be equal as well, so the comparison counts only if some totals are
  // left.
  EXPECT_THAT(kept, ::testing::Not(::testing::IsEmpty()));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, JournalTotalsAfter,
    ::testing::Values(
        Case{"posted vouchers",
             [](JournalTotals& t) {
               // The 25 joins an existing row, 150.5 over two lines becoming 175.5 over three,
               // while 642/331 needs a new row.
               t.write(voucher("0101000000", "PKT3", "2024-12-31", {line("642", "111", 25), line("642", "331", 5)}));
             }},
        Case{"an edit moving a voucher into the next year",
             [](JournalTotals& t) {
               auto st = update_voucher(*t.state->db, t.last_of_year,
                                        voucher("0101000000", "PKT1", "2025-01-01", {line("642", "112", 40)}));
               ASSERT_TRUE(st.ok() && st->outcome == WriteOutcome::Written);
             }},
        Case{"a deleted voucher",
             [](JournalTotals& t) {
               // Its two lines were the only ones of their pairs on that day. Their rows must
               // disappear, not stay with a sum of 0, because grouping the journal afresh yields
               // no such rows.
               auto st = delete_voucher(*t.state->db, "0101000000", t.first_of_year);
               ASSERT_TRUE(st.ok() && st->outcome == WriteOutcome::Written);
             }},
        Case{"a rewrite on a caller's transaction",
             [](JournalTotals& t) {
               auto conn = t.state->db->acquire();
               auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
               // An ASSERT in here leaves only the lambda; the comparison in the test body still
               // runs.
               ASSERT_TRUE(rewrite_voucher(**conn, t.first_of_year,
                                           voucher("0101000000", "PKT2", "2025-01-02", {line("111", "511", 7)}))
                               .value());
               // Added to the voucher just moved to 2025-01-02, so this line must be counted under
               // the new date.
               ASSERT_TRUE(ghi_but_toan(**conn, "0101000000", t.first_of_year, "111", "711", 3, "thu khác"));
               ASSERT_TRUE(tx->commit());
             }},
        Case{"lines changed in place, odd values included",
             [](JournalTotals& t) {
               // The first update makes 642/111 worth 160 over two lines. The line whose amount
               // becomes text adds 0 to its sum but still counts as a line.
               t.exec(
                   "UPDATE but_toan SET so_tien = 60 WHERE so_tien = 50.5;"
                   "UPDATE but_toan SET tk_no = NULL WHERE tk_no = '133';"
                   "UPDATE but_toan SET tk_co = X'00', so_tien = 'nhiều' WHERE tk_no = '131';"
                   "UPDATE but_toan SET tk_no = '' WHERE so_tien = 300;");
             }},
        Case{"a line moved to another company's voucher",
             [](JournalTotals& t) {
               // The line keeps its own company while its voucher belongs to another, which is why
               // the totals carry both companies. 642/111 falls to 50.5 on the old voucher's side,
               // and 100 appears under the new one.
               t.exec("UPDATE but_toan SET chung_tu_id = " + std::to_string(t.other_company) + " WHERE so_tien = 100");
             }},
        Case{"a voucher's date, company and id changed directly",
             [](JournalTotals& t) {
               // The lines of first_of_year are deleted before its id changes, so none still
               // refers to the old id. The 9 inserted afterwards must take company and date from
               // the voucher now numbered 100.
               t.exec("UPDATE chung_tu SET ngay_ct = 20241231 WHERE id = " + std::to_string(t.last_of_year) +
                      "; UPDATE chung_tu SET mst_cty = '0303000000' WHERE id = " + std::to_string(t.other_company) +
                      "; DELETE FROM but_toan WHERE chung_tu_id = " + std::to_string(t.first_of_year) +
                      "; UPDATE chung_tu SET id = 100 WHERE id = " + std::to_string(t.first_of_year) +
                      "; INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien) VALUES"
                      " ('0101000000', 100, '112', '131', 9)");
             }},
        Case{"a deleted company",
             [](JournalTotals& t) {
               // seed() stores vouchers only, so the company's own record is added here for the
               // deletion to find.
               t.exec(
                   "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('Cty B', '0202000000', 'x')");
               ASSERT_OK(xoa_cong_ty_va_du_lieu(*t.state, "0202000000"));
             }},
        Case{"lines written before their voucher, without foreign keys",
             [](JournalTotals& t) {
               // By hand: the voucher writer never writes lines before their voucher.
               t.exec(
                   "PRAGMA foreign_keys = OFF;"
                   "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien) VALUES"
                   " ('0101000000', 500, '642', '111', 11), ('0101000000', 500, '642', '111', 12);"
                   "DELETE FROM chung_tu WHERE id = " +
                   std::to_string(t.other_company) +
                   ";"
                   "INSERT INTO chung_tu (id, mst_cty, so_ct, ngay_ct, loai_ct) VALUES"
                   " (500, '0101000000', 'PKT9', '2024-06-30', 'PKT');"
                   "PRAGMA foreign_keys = ON;");
             }}),
    [](const auto& info) { return testing::case_name(info.param.name); });

TEST_F(JournalTotals, AFailedWriteLeavesTheTotalsAsTheyWere) {
  seed();
  const auto before = rows(kKept);
  {
    // The block ends the transaction before write_voucher runs below; an open immediate
    // transaction would hold SQLite's write lock. tx is declared after conn and so is destroyed
    // first, while its connection is still held.
    auto conn = state->db->acquire();
    auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
    // Until the rollback this puts 642/111 at 1150.5 on the last day of the year.
    ASSERT_TRUE(insert_voucher_lines(**conn, "0101000000", last_of_year, {line("642", "111", 1000)}));
    ASSERT_TRUE((*conn)->execute("DELETE FROM chung_tu WHERE id = ?", first_of_year));
    // The transaction is dropped without a commit.
  }
  // PKT1 is already taken in the books of 0101000000; the same number in 0202000000 did not clash
  // when seeded.
  auto refused = write_voucher(*state->db, voucher("0101000000", "PKT1", "2024-12-31", {line("642", "111", 5)}),
                               DuplicateNumber::Fail);
  EXPECT_FALSE(refused.ok()) << "the number exists";
  EXPECT_EQ(rows(kKept), before);
}

// The reads split the company's own lines by period and sum every line of its vouchers whatever the date.
TEST_F(JournalTotals, ReadsSplitByPeriodAndByCompany) {
  seed();
  // A line of 0202000000 on a voucher of 0101000000, without a credit account, to tell selection
  // by line company from selection by voucher company.
  exec("INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien) VALUES ('0202000000', " +
       std::to_string(first_of_year) + ", '642', NULL, 8)");
  // Sorted, so the checks do not depend on the order in which the reads return pairs; a missing
  // account shows as "-".
  const auto text = [](const std::vector<AccountPairTotal>& pairs) {
    std::vector<std::string> out;
    for (const auto& p : pairs) {
      out.push_back(p.tk_no.value_or("-") + "/" + p.tk_co.value_or("-") + "=" + std::to_string(p.so_tien));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto year = line_totals_by_period(*state->db, "0101000000", "2025-01-01", "2025-12-31");
  ASSERT_OK(year);
  EXPECT_THAT(text(year->truoc_ky), ::testing::ElementsAre("133/111=15.000000", "642/111=150.500000"));
  EXPECT_THAT(text(year->trong_ky), ::testing::ElementsAre("111/511=300.000000", "131/511=20.000000"));
  // Both ends of the range are inclusive, so a single day works as a period.
  auto other = line_totals_by_period(*state->db, "0202000000", "2025-01-01", "2025-01-01");
  ASSERT_OK(other);
  EXPECT_THAT(text(other->trong_ky), ::testing::ElementsAre("642/-=8.000000")) << "dated by its voucher of 0101000000";
  // Chosen by the voucher's company, so the 8 belongs here although the period read for 0101000000
  // leaves it out.
  auto vouchers = voucher_line_totals(*state->db, "0101000000");
  ASSERT_OK(vouchers);
  EXPECT_THAT(text(*vouchers), ::testing::ElementsAre("111/511=300.000000", "131/511=20.000000", "133/111=15.000000",
                                                      "642/-=8.000000", "642/111=150.500000"));
}

// Each pair's sums before a range and within it are those of the journal itself summed by SQLite, whatever the
// accounts (none on a side, one that is not text) and whatever the stored dates (a number, bytes, a time of day),
// for ranges of dates, a reversed range and ranges that are not dates.
TEST_F(JournalTotals, PeriodSumsAreTheJournalsSummedBySqlForEveryShapeOfAccountAndDate) {
  seed();
  exec(
      "INSERT INTO chung_tu (id, mst_cty, so_ct, ngay_ct, loai_ct) VALUES"
      " (901, '0101000000', 'X1', 20250105, 'PKT'), (902, '0101000000', 'X2', X'32303235', 'PKT'),"
      " (903, '0101000000', 'X3', '2025-01-01 10:00', 'PKT'), (904, '0101000000', 'X4', '2024-06-30', 'PKT'),"
      " (905, '0101000000', 'X5', '2025-12-31', 'PKT');"
      "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien) VALUES"
      " ('0101000000', 901, '642', '111', 7), ('0101000000', 902, '642', '111', 11),"
      " ('0101000000', 903, NULL, '111', 13), ('0101000000', 903, '642', NULL, 17.5),"
      " ('0101000000', 904, NULL, NULL, 19), ('0101000000', 904, 642, '111', 23),"
      " ('0101000000', 905, '111', 331, 29), ('0101000000', 905, '642', '111', 31),"
      " ('0202000000', 905, '642', '111', 37);");
  // The unary plus strips the column's affinity, so a limit like '2025' is compared as text.
  // SQLite then sorts numbers before text and bytes after it: a date stored as a number falls
  // before every range, one stored as bytes in neither part.
  const auto from_journal = [&](const std::string& tu, const std::string& den) {
    const std::string lines =
        "WITH l AS (SELECT CASE WHEN typeof(b.tk_no) IN ('text', 'null') THEN b.tk_no ELSE '' END AS no,"
        " CASE WHEN typeof(b.tk_co) IN ('text', 'null') THEN b.tk_co ELSE '' END AS co,"
        " CASE WHEN typeof(b.so_tien) IN ('integer', 'real') THEN b.so_tien ELSE 0 END AS tien, +c.ngay_ct AS ngay"
        " FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id WHERE b.mst_cty = '0101000000')";
    return rows(lines + " SELECT 'truoc|' || quote(no) || '|' || quote(co) || '|' || printf('%.1f', TOTAL(tien))" +
                " FROM l WHERE ngay < '" + tu + "' GROUP BY no, co UNION ALL" +
                " SELECT 'trong|' || quote(no) || '|' || quote(co) || '|' || printf('%.1f', TOTAL(tien)) FROM l" +
                " WHERE ngay >= '" + tu + "' AND ngay <= '" + den + "' GROUP BY no, co ORDER BY 1");
  };
  const auto ours = [&](const std::string& tu, const std::string& den) {
    auto totals = line_totals_by_period(*state->db, "0101000000", tu, den);
    EXPECT_TRUE(totals.ok());
    std::vector<std::string> out;
    // The lambda returns a value, so a fatal ASSERT is not possible here; a failed read ends with
    // an empty list instead.
    if (!totals) return out;
    const auto quoted = [](const std::optional<std::string>& tk) { return tk ? "'" + *tk + "'" : "NULL"; };
    for (const auto& [period, pairs] : {std::pair{"truoc", &totals->truoc_ky}, std::pair{"trong", &totals->trong_ky}}) {
      for (const AccountPairTotal& p : *pairs) {
        out.push_back(std::string(period) + "|" + quoted(p.tk_no) + "|" + quoted(p.tk_co) + "|" +
                      fmt::format("{:.1f}", p.so_tien));
      }
    }
    // Byte order, the same as SQLite's default ORDER BY on text, so both lists line up.
    std::sort(out.begin(), out.end());
    return out;
  };
  // '2025-01-01 10:00' sorts after '2025-01-01', so voucher 903 is outside the one-day range but
  // inside the one ending at 23:59. In the reversed range no text date is within, yet everything
  // before 2025-12-31 still counts as earlier.
  for (const auto& [tu, den] : {std::pair{"2025-01-01", "2025-12-31"}, std::pair{"2024-12-31", "2024-12-31"},
                                std::pair{"2025-12-31", "2025-01-01"}, std::pair{"2025-01-01", "2025-01-01"},
                                std::pair{"", "~"}, std::pair{"2025", "2025-01-01 23:59"}}) {
    const auto expected = from_journal(tu, den);
    EXPECT_EQ(ours(tu, den), expected) << tu << ".." << den;
  }
  // Makes sure the compared data really holds lines with an account missing on one side.
  EXPECT_THAT(from_journal("2025-01-01", "2025-12-31"), ::testing::Contains(::testing::HasSubstr("NULL")));
}

TEST(JournalTotalsMigration, AnOlderStoreGetsItsTotalsFromTheJournal) {
  testing::TempDir tmp;
  const std::string path = (tmp.path() / "sokara.db").string();
  testing::make_database(path, 17);
  {
    // Scoped so this connection is closed before the pool opens the same file.
    auto conn = db::Connection::open(path);
    // By hand: a store before its migrations, and a line of no voucher, which the voucher writer never writes.
    ASSERT_TRUE(conn->exec_script(
        "INSERT INTO chung_tu (id, mst_cty, so_ct, ngay_ct, loai_ct) VALUES (1, '0101000000', 'A', '2024-01-05', "
        "'PKT'),"
        " (2, '0101000000', 'B', '2024-01-05', 'PKT');"
        "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien) VALUES ('0101000000', 1, '642', '111', 10),"
        " ('0101000000', 2, '642', '111', 5), ('0101000000', 2, NULL, '111', 'x'), ('0101000000', 9, '642', '111', "
        "1)"));
  }
  auto pool = db::Pool::open(path);
  ASSERT_TRUE(db::apply_migrations(**pool));
  // Vouchers A and B share company and date, so 10 and 5 merge into 15 over two lines. The amount
  // 'x' counts as 0 with one line, and the line of voucher 9, having no voucher to date it, is
  // left out.
  EXPECT_THAT(testing::rows(path, kKept),
              ::testing::ElementsAre("0101000000|'2024-01-05'|0101000000|'642'|'111'|15.0|2",
                                     "0101000000|'2024-01-05'|0101000000|NULL|'111'|0.0|1"));
  EXPECT_EQ(testing::rows(path, kKept), testing::rows(path, kFromJournal));
}

}  // namespace
}  // namespace sokara::books

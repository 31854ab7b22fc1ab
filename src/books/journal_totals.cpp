#include "books/journal_totals.h"

#include <cstdint>

#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

struct PeriodPairTotal {
  int64_t ky = 0;  // 1 before the range, 2 within it
  std::optional<std::string> tk_no;
  std::optional<std::string> tk_co;
  double so_tien = 0;
  static auto fields() {
    return std::make_tuple(records::field("ky", &PeriodPairTotal::ky), records::field("tk_no", &PeriodPairTotal::tk_no),
                           records::field("tk_co", &PeriodPairTotal::tk_co),
                           records::field("so_tien", &PeriodPairTotal::so_tien));
  }
};

}  // namespace

Result<PairTotalsByPeriod> line_totals_by_period(db::Pool& pool, std::string_view mst, std::string_view tu_ngay,
                                                 std::string_view den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return line_totals_by_period(**conn, mst, tu_ngay, den_ngay);
}

Result<PairTotalsByPeriod> line_totals_by_period(db::Connection& conn, std::string_view mst, std::string_view tu_ngay,
                                                 std::string_view den_ngay) {
  // "+" compares the stored date as it is, with no conversion of the texts given.
  auto rows = db::query_all_tolerant<PeriodPairTotal>(
      conn,
      "SELECT CASE WHEN +ngay_ct < ?1 THEN 1 WHEN +ngay_ct >= ?1 AND +ngay_ct <= ?2 THEN 2 ELSE 0 END AS ky,"
      " tk_no, tk_co, TOTAL(so_tien) AS so_tien FROM journal_day_totals WHERE mst_cty = ?3"
      " GROUP BY 1, 2, 3 HAVING ky > 0",
      tu_ngay, den_ngay, mst);
  if (!rows) return rows.err();
  PairTotalsByPeriod out;
  for (auto& row : *rows) {
    (row.ky == 1 ? out.truoc_ky : out.trong_ky)
        .push_back(AccountPairTotal{std::move(row.tk_no), std::move(row.tk_co), row.so_tien});
  }
  return out;
}

Result<std::vector<AccountPairTotal>> source_line_totals(db::Connection& conn, std::string_view mst,
                                                         std::string_view nguon, std::string_view tu_ngay,
                                                         std::string_view den_ngay) {
  // The same counting of accounts and amounts as the day totals' triggers, so the two sums can be taken apart.
  return db::query_all_tolerant<AccountPairTotal>(
      conn,
      "SELECT CASE WHEN typeof(b.tk_no) IN ('text', 'null') THEN b.tk_no ELSE '' END AS tk_no,"
      " CASE WHEN typeof(b.tk_co) IN ('text', 'null') THEN b.tk_co ELSE '' END AS tk_co,"
      " TOTAL(CASE WHEN typeof(b.so_tien) IN ('integer', 'real') THEN b.so_tien ELSE 0 END) AS so_tien"
      " FROM chung_tu c JOIN but_toan b ON b.chung_tu_id = c.id"
      " WHERE c.mst_cty = ?1 AND c.nguon = ?2 AND +c.ngay_ct >= ?3 AND +c.ngay_ct <= ?4 AND b.mst_cty = ?1"
      " GROUP BY 1, 2",
      mst, nguon, tu_ngay, den_ngay);
}

Result<std::vector<AccountPairTotal>> voucher_line_totals(db::Pool& pool, std::string_view mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<AccountPairTotal>(
      **conn,
      "SELECT tk_no, tk_co, TOTAL(so_tien) AS so_tien FROM journal_day_totals WHERE voucher_mst_cty = ?"
      " GROUP BY tk_no, tk_co",
      mst);
}

}  // namespace sokara::books

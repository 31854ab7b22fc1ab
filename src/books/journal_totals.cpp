#include "books/journal_totals.h"

#include <cstdint>
#include <map>
#include <tuple>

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
  // The company's day totals before the range's end are summed here, per period and pair, as they come: they are
  // one row per day and pair, and summing them in order spares the sort that grouping them in SQL takes (most of the
  // time of a year's report). "+" compares the stored date as it is, with no conversion of the texts given; a row is
  // before the range or within it exactly when it is before its first date or not after its last.
  using Key = std::tuple<int64_t, std::optional<std::string>, std::optional<std::string>>;
  std::map<Key, double> sums;
  Key key;
  auto read = db::for_each_tolerant<PeriodPairTotal>(
      conn,
      "SELECT CASE WHEN +ngay_ct < ?1 THEN 1 ELSE 2 END AS ky, tk_no, tk_co, so_tien FROM journal_day_totals"
      " WHERE mst_cty = ?3 AND (+ngay_ct < ?1 OR +ngay_ct <= ?2)",
      [&](const PeriodPairTotal& row) {
        std::get<0>(key) = row.ky;
        std::get<1>(key) = row.tk_no;
        std::get<2>(key) = row.tk_co;
        auto it = sums.find(key);
        if (it == sums.end()) it = sums.emplace(key, 0.0).first;
        it->second += row.so_tien;
      },
      tu_ngay, den_ngay, mst);
  if (!read) return read.err();
  PairTotalsByPeriod out;
  for (auto& [k, so_tien] : sums) {
    auto& [ky, tk_no, tk_co] = k;
    (ky == 1 ? out.truoc_ky : out.trong_ky).push_back(AccountPairTotal{tk_no, tk_co, so_tien});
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

namespace {

struct VoucherCompany {
  std::string voucher_mst_cty;
  static auto fields() { return std::make_tuple(records::field("voucher_mst_cty", &VoucherCompany::voucher_mst_cty)); }
};

}  // namespace

Result<std::vector<std::string>> voucher_companies_of_lines(db::Connection& conn, std::string_view mst,
                                                            std::string_view tu_ngay, std::string_view den_ngay) {
  // A pair with no account on either side holds only lines without any; a side that is not text counts as "".
  auto rows = db::query_all_tolerant<VoucherCompany>(
      conn,
      "SELECT DISTINCT voucher_mst_cty FROM journal_day_totals WHERE mst_cty = ?1 AND ngay_ct >= ?2"
      " AND ngay_ct <= ?3 AND (tk_no IS NOT NULL OR tk_co IS NOT NULL) ORDER BY 1",
      mst, tu_ngay, den_ngay);
  if (!rows) return rows.err();
  std::vector<std::string> out;
  out.reserve(rows->size());
  for (auto& row : *rows) out.push_back(std::move(row.voucher_mst_cty));
  return out;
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

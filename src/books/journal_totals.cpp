#include "books/journal_totals.h"

#include <cstdint>
#include <tuple>

#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

// A pair's sums before the range and within it, with the rows each sum has.
struct PeriodPairTotals {
  std::optional<std::string> tk_no;
  std::optional<std::string> tk_co;
  int64_t truoc_ky_dong = 0;
  double truoc_ky = 0;
  int64_t trong_ky_dong = 0;
  double trong_ky = 0;
  static auto fields() {
    return std::make_tuple(records::field("tk_no", &PeriodPairTotals::tk_no),
                           records::field("tk_co", &PeriodPairTotals::tk_co),
                           records::field("truoc_ky_dong", &PeriodPairTotals::truoc_ky_dong),
                           records::field("truoc_ky", &PeriodPairTotals::truoc_ky),
                           records::field("trong_ky_dong", &PeriodPairTotals::trong_ky_dong),
                           records::field("trong_ky", &PeriodPairTotals::trong_ky));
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
  // The company's day totals before the range's end, summed per pair in SQL over the index that holds them in pair
  // order (so grouping them sorts nothing), each pair's sum before the range and within it apart. "+" compares the
  // stored date as it is, with no conversion of the texts given; a row is before the range or within it exactly
  // when it is before its first date or not after its last. A pair is listed in a period only where it has rows
  // there.
  auto rows = db::query_all_tolerant<PeriodPairTotals>(
      conn,
      "SELECT tk_no, tk_co, COUNT(CASE WHEN +ngay_ct < ?1 THEN 1 END) AS truoc_ky_dong,"
      " TOTAL(CASE WHEN +ngay_ct < ?1 THEN so_tien END) AS truoc_ky,"
      " COUNT(CASE WHEN +ngay_ct >= ?1 THEN 1 END) AS trong_ky_dong,"
      " TOTAL(CASE WHEN +ngay_ct >= ?1 THEN so_tien END) AS trong_ky"
      " FROM journal_day_totals WHERE mst_cty = ?3 AND (+ngay_ct < ?1 OR +ngay_ct <= ?2)"
      " GROUP BY tk_no, tk_co ORDER BY tk_no, tk_co",
      tu_ngay, den_ngay, mst);
  if (!rows) return rows.err();
  PairTotalsByPeriod out;
  for (const auto& row : *rows) {
    if (row.truoc_ky_dong > 0) out.truoc_ky.push_back(AccountPairTotal{row.tk_no, row.tk_co, row.truoc_ky});
    if (row.trong_ky_dong > 0) out.trong_ky.push_back(AccountPairTotal{row.tk_no, row.tk_co, row.trong_ky});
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

namespace {

struct DescribedSum {
  double tong = 0;
  static constexpr const char* kRecordName = "DescribedSum";
  static auto fields() { return std::make_tuple(records::field("tong", &DescribedSum::tong)); }
};

}  // namespace

Result<double> sum_debits_described(db::Pool& pool, std::string_view mst, std::string_view tk_no,
                                    std::string_view dien_giai_like, std::string_view tu_ngay,
                                    std::string_view den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The lines are found through the company's account index, so only the one account's lines are read.
  auto rows = db::query_all_tolerant<DescribedSum>(
      **conn,
      "SELECT TOTAL(CASE WHEN typeof(b.so_tien) IN ('integer', 'real') THEN b.so_tien END) AS tong"
      " FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
      " WHERE b.mst_cty = ?1 AND b.tk_no = ?2 AND b.dien_giai LIKE ?3 AND c.ngay_ct >= ?4 AND c.ngay_ct <= ?5",
      mst, tk_no, dien_giai_like, tu_ngay, den_ngay);
  if (!rows) return rows.err();
  return rows->empty() ? 0.0 : rows->front().tong;
}

}  // namespace sokara::books

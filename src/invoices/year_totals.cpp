/*
 * Sums one company's counted invoices of a calendar year in a single aggregate query, split by
 * direction into numbers, amounts and tax.
 */
#include "invoices/year_totals.h"

#include "db/tolerant_rows.h"
#include "invoices/counting.h"

namespace sokara::invoices {

Result<YearInvoiceTotals> invoice_totals_of_year(db::Pool& pool, const std::string& mst, int32_t nam) {
  // With no matching invoice the query still returns one row, its COUNT 0 but its SUMs NULL.
  // Undated invoices fail the date comparisons and stay out.
  static const std::string kSql =
      "SELECT COUNT(*) AS tong_hd,"
      " CAST(SUM(CASE WHEN chieu = 'ban_ra' THEN 1 ELSE 0 END) AS INTEGER) AS ban_ra,"
      " CAST(SUM(CASE WHEN chieu = 'mua_vao' THEN 1 ELSE 0 END) AS INTEGER) AS mua_vao,"
      " SUM(CASE WHEN chieu = 'ban_ra' THEN tong_tien ELSE 0 END) AS doanh_thu,"
      " SUM(CASE WHEN chieu = 'mua_vao' THEN tong_tien ELSE 0 END) AS chi_phi,"
      " SUM(CASE WHEN chieu = 'ban_ra' THEN tien_thue ELSE 0 END) AS thue_dau_ra,"
      " SUM(CASE WHEN chieu = 'mua_vao' THEN tien_thue ELSE 0 END) AS thue_dau_vao"
      " FROM hoa_don WHERE mst_cty = ? AND ngay_hd >= ? AND ngay_hd < ? AND " +
      counted_condition();
  const std::string start = std::to_string(nam) + "-01-01";
  // The end is exclusive: 2024 runs from "2024-01-01" to before "2025-01-01". Widening first keeps
  // the largest `nam` from overflowing.
  const std::string end = std::to_string(int64_t{nam} + 1) + "-01-01";
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto rows = db::query_all_tolerant<YearInvoiceTotals>(**conn, kSql, mst, start, end);
  if (!rows) return rows.err();
  return rows->empty() ? YearInvoiceTotals{} : rows->front();
}

}  // namespace sokara::invoices

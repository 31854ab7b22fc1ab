/*
 * Reads a company's bank transactions from one table in two shapes: a capped list with optional
 * dates, and an uncapped read of description and amount. A failed connection is returned before
 * any SQL runs.
 */
#include "banking/transactions.h"

#include "db/tolerant_rows.h"

namespace sokara::banking {

// Past 500 matches the undated rows are cut first, then the oldest, as NULL sorts last in
// descending order.
Result<std::vector<GiaoDichNganHang>> list_bank_transactions(db::Pool& pool, const std::string& mst,
                                                             const std::optional<std::string>& tu_ngay,
                                                             const std::optional<std::string>& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // An absent bound is bound as NULL and drops its condition.
  return db::query_all_tolerant<GiaoDichNganHang>(
      **conn,
      "SELECT id, ngan_hang, so_tai_khoan, chu_tai_khoan, ngay_gd, so_chung_tu, dien_giai, phat_sinh_no,"
      " phat_sinh_co, so_du, doi_tac, COALESCE(trang_thai_doi_soat, 'chua_khop') AS trang_thai_doi_soat,"
      " hoa_don_id, chung_tu_id"
      " FROM giao_dich_ngan_hang WHERE mst_cty = ?1"
      " AND (?2 IS NULL OR ngay_gd >= ?2 OR ngay_gd IS NULL)"
      " AND (?3 IS NULL OR ngay_gd <= ?3 OR ngay_gd IS NULL)"
      " ORDER BY ngay_gd DESC, id DESC LIMIT 500",
      mst, tu_ngay, den_ngay);
}

// There is no condition on the amount: rows whose `phat_sinh_no` is 0 come back too.
Result<std::vector<BankOutflow>> read_bank_outflows(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<BankOutflow>(
      **conn, "SELECT dien_giai, phat_sinh_no FROM giao_dich_ngan_hang WHERE mst_cty = ? ORDER BY id", mst);
}

}  // namespace sokara::banking

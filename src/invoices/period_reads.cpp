#include "invoices/period_reads.h"

#include "db/tolerant_rows.h"

namespace sokara::invoices {

Status for_each_purchase_dated_within(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                      const std::string& den_ngay,
                                      const std::function<void(const PurchaseStatusRow&)>& visit) {
  auto conn = pool.acquire();
  if (!conn) return Err{conn.error()};
  return db::for_each_tolerant<PurchaseStatusRow>(
      **conn,
      "SELECT id, so_hd, ky_hieu_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, tong_tien, tien_thue, tien_truoc_thue,"
      " trang_thai, ket_qua_kiem_tra, ma_hd_goc FROM hoa_don"
      " WHERE mst_cty = ?1 AND chieu = 'mua_vao' AND ngay_hd >= ?2 AND ngay_hd <= ?3"
      " ORDER BY ngay_hd DESC, id DESC",
      visit, mst, tu_ngay, den_ngay);
}

Result<InvoiceTotals> sum_invoices(db::Pool& pool, const std::string& mst, const std::string& chieu,
                                   const std::optional<DateWindow>& window) {
  auto conn = pool.acquire();
  if (!conn) return Err{conn.error()};
  // TOTAL is 0.0 over no rows; the CASE leaves out values that are not numbers, as the row reads do.
  constexpr const char* kSums =
      "SELECT COUNT(*) AS so_hd,"
      " TOTAL(CASE WHEN typeof(tien_truoc_thue) IN ('integer', 'real') THEN tien_truoc_thue END) AS tien_truoc_thue,"
      " TOTAL(CASE WHEN typeof(tong_tien) IN ('integer', 'real') THEN tong_tien END) AS tong_tien"
      " FROM hoa_don WHERE mst_cty = ?1 AND chieu = ?2";
  auto rows = window ? db::query_all_tolerant<InvoiceTotals>(
                           **conn, std::string(kSums) + " AND ngay_hd >= ?3 AND ngay_hd <= ?4", mst, chieu,
                           window->tu_ngay, window->den_ngay)
                     : db::query_all_tolerant<InvoiceTotals>(**conn, kSums, mst, chieu);
  if (!rows) return Err{rows.error()};
  return rows->empty() ? InvoiceTotals{} : rows->front();
}

}  // namespace sokara::invoices

#include "invoices/period_reads.h"

#include "db/tolerant_rows.h"

namespace sokara::invoices {

Status for_each_purchase_dated_within(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                      const std::string& den_ngay,
                                      const std::function<void(const PurchaseStatusRow&)>& visit) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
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
  if (!conn) return conn.err();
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
  if (!rows) return rows.err();
  return rows->empty() ? InvoiceTotals{} : rows->front();
}

Result<std::vector<BuyerTotal>> largest_buyers(db::Pool& pool, const std::string& mst, int limit) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<BuyerTotal>(
      **conn,
      "SELECT mst_nguoi_mua, ten_nguoi_mua,"
      " TOTAL(CASE WHEN typeof(tong_tien) IN ('integer', 'real') THEN tong_tien END) AS tong_tien"
      " FROM hoa_don WHERE mst_cty = ?1 AND chieu = 'ban_ra' GROUP BY mst_nguoi_mua, ten_nguoi_mua"
      " ORDER BY tong_tien DESC LIMIT ?2",
      mst, static_cast<int64_t>(limit));
}

Result<std::vector<ListedInvoice>> invoices_for_listing(db::Pool& pool, const std::string& mst,
                                                        const std::string& chieu, const std::string& tu_ngay,
                                                        const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<ListedInvoice>(
      **conn,
      "SELECT so_hd, ky_hieu_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua,"
      " tien_truoc_thue, thue_suat, tien_thue, tong_tien FROM hoa_don"
      " WHERE mst_cty = ? AND chieu = ? AND ngay_hd >= ? AND ngay_hd <= ? ORDER BY ngay_hd ASC, so_hd ASC",
      mst, chieu, tu_ngay, den_ngay);
}

Result<std::vector<UnpostedInvoice>> unposted_invoices(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<UnpostedInvoice>(
      **conn,
      "SELECT id, chieu, ky_hieu_hd, so_hd, ngay_hd, tong_tien, tien_truoc_thue, tien_thue, ten_nguoi_ban,"
      " ten_nguoi_mua FROM hoa_don WHERE mst_cty = ?1"
      " AND id NOT IN (SELECT hoa_don_id FROM chung_tu WHERE mst_cty = ?1 AND hoa_don_id IS NOT NULL)"
      " ORDER BY ngay_hd ASC, id ASC",
      mst);
}

}  // namespace sokara::invoices

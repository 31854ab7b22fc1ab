#include "book_reports/vat_list.h"

#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

std::string listing_sql(bool sales) {
  const char* party_mst = sales ? "mst_nguoi_mua" : "mst_nguoi_ban";
  const char* party_name = sales ? "ten_nguoi_mua" : "ten_nguoi_ban";
  return std::string("SELECT ky_hieu_hd, ") + party_mst + " AS mst_doi_tac, ngay_hd, so_hd, " + party_name +
         " AS ten_doi_tac, thue_suat, tien_thue, tien_truoc_thue, tong_tien"
         " FROM hoa_don WHERE mst_cty = ? AND chieu = ? AND ngay_hd >= ? AND ngay_hd <= ? ORDER BY ngay_hd, so_hd";
}

}  // namespace

Result<BangKeThue> bang_ke_thue(db::Pool& pool, const std::string& mst, const std::string& chieu,
                                const std::string& tu_ngay, const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  static const std::string sales_sql = listing_sql(true);
  static const std::string purchases_sql = listing_sql(false);
  auto rows = db::query_all_tolerant<DongBangKeThue>(**conn, chieu == "ban_ra" ? sales_sql : purchases_sql, mst,
                                                     chieu, tu_ngay, den_ngay);
  if (!rows) return rows.err();
  BangKeThue out{chieu, std::move(*rows), 0, 0};
  for (const auto& row : out.items) {
    out.tong_truoc_thue += row.tien_truoc_thue;
    out.tong_thue += row.tien_thue;
  }
  return out;
}

}  // namespace sokara::book_reports

#include "book_reports/turnover.h"

#include <string>

#include "book_reports/lenient_columns.h"
#include "db/rows.h"

namespace sokara::book_reports {

namespace {

// The turnover statement: both sides of every line that meets `date_condition` (on `ct.ngay_ct`), summed per account.
// Its parameters are the company and the condition's dates, once for the debit sides and once for the credit sides.
std::string turnover_sql(std::string_view date_condition, bool ordered) {
  const std::string lines = " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE bt.mst_cty = ? AND " +
                            std::string(date_condition);
  return "SELECT " + text_or_empty("acct", "tk") +
         ", SUM(no) as tong_no, SUM(co) as tong_co FROM (SELECT bt.tk_no as acct, bt.so_tien as no, 0 as co" + lines +
         " AND bt.tk_no IS NOT NULL UNION ALL SELECT bt.tk_co as acct, 0 as no, bt.so_tien as co" + lines +
         " AND bt.tk_co IS NOT NULL) GROUP BY acct" + (ordered ? " ORDER BY tk" : "");
}

}  // namespace

Result<std::vector<PhatSinhTaiKhoan>> tong_hop_phat_sinh_tai_khoan(db::Pool& pool, std::string_view mst,
                                                                  std::string_view tu_ngay, std::string_view den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return Err{conn.error()};
  static const std::string sql = turnover_sql("ct.ngay_ct >= ? AND ct.ngay_ct <= ?", true);
  return db::query_all<PhatSinhTaiKhoan>(**conn, sql, mst, tu_ngay, den_ngay, mst, tu_ngay, den_ngay);
}

Result<std::vector<PhatSinhTaiKhoan>> phat_sinh_truoc_ngay(db::Pool& pool, std::string_view mst,
                                                           std::string_view tu_ngay) {
  auto conn = pool.acquire();
  if (!conn) return Err{conn.error()};
  static const std::string sql = turnover_sql("ct.ngay_ct < ?", false);
  return db::query_all<PhatSinhTaiKhoan>(**conn, sql, mst, tu_ngay, mst, tu_ngay);
}

}  // namespace sokara::book_reports

/*
 * Reads and sums a company's invoices over a period, each call taking a connection from the pool
 * and returning the pool's error if it gets none. The connection's handle lives until the call
 * returns. Rows are either handed one by one to a visitor or gathered into a vector, and the SQL
 * texts are built once per process.
 */
#include "invoices/period_reads.h"

#include "db/tolerant_rows.h"
#include "invoices/counting.h"

namespace sokara::invoices {

namespace {
// The leading space matters: this is appended straight after a condition.
constexpr const char* kNewestFirst = " ORDER BY ngay_hd DESC, id DESC";
}  // namespace

Status for_each_purchase_dated_within(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                      const std::string& den_ngay,
                                      const std::function<void(const PurchaseStatusRow&)>& visit, Counting counting) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // Left without an ORDER BY so that the counted condition can still be added; it must be declared
  // before the two texts built from it.
  static const std::string every = "SELECT " + select_list<PurchaseStatusRow>() +
                                   " FROM hoa_don WHERE mst_cty = ?1 AND chieu = 'mua_vao' AND ngay_hd >= ?2"
                                   " AND ngay_hd <= ?3";
  static const std::string counted = every + " AND " + counted_condition() + kNewestFirst;
  static const std::string all = every + kNewestFirst;
  // The connection stays held while `visit` runs, so a visitor that reads from the same pool needs
  // a second one.
  return db::for_each_tolerant<PurchaseStatusRow>(**conn, counting == Counting::CountedOnly ? counted : all, visit, mst,
                                                  tu_ngay, den_ngay);
}

Result<InvoiceTotals> sum_invoices(db::Pool& pool, const std::string& mst, const std::string& chieu,
                                   const std::optional<DateWindow>& window) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  static const std::string all = "SELECT " + select_list<InvoiceTotals>() +
                                 " FROM hoa_don WHERE mst_cty = ?1 AND chieu = ?2 AND " + counted_condition();
  // Extends the text above, which therefore must not end in an ORDER BY. Text comparison means an
  // end of "2024-03-31" takes in that exact text but not a longer one such as "2024-03-31T08:00".
  static const std::string in_window = all + " AND ngay_hd >= ?3 AND ngay_hd <= ?4";
  auto rows =
      window ? db::query_all_tolerant<InvoiceTotals>(**conn, in_window, mst, chieu, window->tu_ngay, window->den_ngay)
             : db::query_all_tolerant<InvoiceTotals>(**conn, all, mst, chieu);
  if (!rows) return rows.err();
  // Should the read give no row at all, the totals are zeros rather than an error.
  return rows->empty() ? InvoiceTotals{} : rows->front();
}

Result<std::vector<BuyerTotal>> largest_buyers(db::Pool& pool, const std::string& mst, int limit) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // Grouping takes code and name together: one tax code under two spellings of the name, with sums
  // 30 and 20, gives two buyers.
  static const std::string sql = "SELECT " + select_list<BuyerTotal>() +
                                 " FROM hoa_don WHERE mst_cty = ?1 AND chieu = 'ban_ra' AND " + counted_condition() +
                                 " GROUP BY mst_nguoi_mua, ten_nguoi_mua ORDER BY tong_tien DESC LIMIT ?2";
  return db::query_all_tolerant<BuyerTotal>(**conn, sql, mst, static_cast<int64_t>(limit));
}

Result<std::vector<ListedInvoice>> invoices_for_listing(db::Pool& pool, const std::string& mst,
                                                        const std::string& chieu, const std::string& tu_ngay,
                                                        const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // Plain placeholders are bound in the order they appear. Numbers sort as text, so "10" comes
  // before "9".
  static const std::string sql =
      "SELECT " + select_list<ListedInvoice>() +
      " FROM hoa_don WHERE mst_cty = ? AND chieu = ? AND ngay_hd >= ? AND ngay_hd <= ? AND " + counted_condition() +
      " ORDER BY ngay_hd ASC, so_hd ASC";
  return db::query_all_tolerant<ListedInvoice>(**conn, sql, mst, chieu, tu_ngay, den_ngay);
}

}  // namespace sokara::invoices

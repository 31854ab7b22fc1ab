/*
 * Reads invoices with their goods-line JSON through one shared SELECT, to which each function adds
 * its own WHERE and order. The range read and the purchase read keep only counted invoices by
 * adding counted_condition; the read by ids leaves that out, so cancelled and replaced invoices
 * come back too. Rows are built by the tolerant query helper.
 */
#include "invoices/goods_json_reads.h"

#include <fmt/format.h>

#include "db/tolerant_rows.h"
#include "invoices/counting.h"

namespace sokara::invoices {

namespace {

const std::string& with_goods_json() {
  // The column list comes from the fields of InvoiceGoodsJson, so a field added there is selected
  // here as well.
  static const std::string sql = "SELECT " + select_list<InvoiceGoodsJson>() + " FROM hoa_don";
  return sql;
}

}  // namespace

Result<std::vector<InvoiceGoodsJson>> invoices_with_goods_json(db::Connection& conn, const std::string& mst,
                                                               const std::string& chieu,
                                                               const std::optional<std::string>& tu_ngay,
                                                               const std::optional<std::string>& den_ngay,
                                                               DateOrder order) {
  // Only the bounds given become conditions, so that the company and direction index serves the date range too.
  const std::string sql = fmt::format(
      "{} WHERE mst_cty = ? AND chieu = ? AND detail_json IS NOT NULL AND {}{}{} ORDER BY {}", with_goods_json(),
      counted_condition(), tu_ngay ? " AND ngay_hd >= ?" : "", den_ngay ? " AND ngay_hd <= ?" : "",
      order == DateOrder::OldestFirst ? "ngay_hd ASC, id ASC" : "ngay_hd DESC, id DESC");
  // The values must match the placeholders written above in number and order: company, direction,
  // then the bounds given. With only den_ngay the text has three placeholders, and the third
  // branch binds three values.
  if (tu_ngay && den_ngay) return db::query_all_tolerant<InvoiceGoodsJson>(conn, sql, mst, chieu, *tu_ngay, *den_ngay);
  if (tu_ngay) return db::query_all_tolerant<InvoiceGoodsJson>(conn, sql, mst, chieu, *tu_ngay);
  if (den_ngay) return db::query_all_tolerant<InvoiceGoodsJson>(conn, sql, mst, chieu, *den_ngay);
  return db::query_all_tolerant<InvoiceGoodsJson>(conn, sql, mst, chieu);
}

Result<std::vector<InvoiceGoodsJson>> invoices_with_goods_json_of(db::Connection& conn, const std::string& mst,
                                                                  const std::string& chieu,
                                                                  const std::vector<int64_t>& ids) {
  // No ids means no invoices, and no query is run; in an InvoiceScope an empty list means no id
  // filter instead.
  if (ids.empty()) return std::vector<InvoiceGoodsJson>{};
  static const std::string sql = with_goods_json() +
                                 " WHERE mst_cty = ? AND chieu = ? AND detail_json IS NOT NULL"
                                 " AND id IN (SELECT value FROM json_each(?)) ORDER BY id";
  return db::query_all_tolerant<InvoiceGoodsJson>(conn, sql, mst, chieu, db::id_array(ids));
}

// The pooled connection stays in `conn` until the rows have been read into the returned vector.
Result<std::vector<InvoiceGoodsJson>> purchases_with_detail_json(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  static const std::string sql = with_goods_json() +
                                 " WHERE mst_cty = ? AND chieu = 'mua_vao' AND detail_json IS NOT NULL AND " +
                                 counted_condition() + " ORDER BY id";
  return db::query_all_tolerant<InvoiceGoodsJson>(**conn, sql, mst);
}

}  // namespace sokara::invoices

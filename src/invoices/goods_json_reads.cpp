#include "invoices/goods_json_reads.h"

#include <fmt/format.h>

#include "db/tolerant_rows.h"

namespace sokara::invoices {

namespace {

constexpr std::string_view kWithGoodsJson =
    "SELECT id, so_hd, ky_hieu_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, detail_json FROM hoa_don";

}  // namespace

Result<std::vector<InvoiceGoodsJson>> invoices_with_goods_json(db::Connection& conn, const std::string& mst,
                                                               const std::string& chieu,
                                                               const std::optional<std::string>& tu_ngay,
                                                               const std::optional<std::string>& den_ngay,
                                                               DateOrder order) {
  // Only the bounds given become conditions, so that the company and direction index serves the date range too.
  const std::string sql =
      fmt::format("{} WHERE mst_cty = ? AND chieu = ? AND detail_json IS NOT NULL{}{} ORDER BY {}", kWithGoodsJson,
                  tu_ngay ? " AND ngay_hd >= ?" : "", den_ngay ? " AND ngay_hd <= ?" : "",
                  order == DateOrder::OldestFirst ? "ngay_hd ASC, id ASC" : "ngay_hd DESC, id DESC");
  if (tu_ngay && den_ngay) return db::query_all_tolerant<InvoiceGoodsJson>(conn, sql, mst, chieu, *tu_ngay, *den_ngay);
  if (tu_ngay) return db::query_all_tolerant<InvoiceGoodsJson>(conn, sql, mst, chieu, *tu_ngay);
  if (den_ngay) return db::query_all_tolerant<InvoiceGoodsJson>(conn, sql, mst, chieu, *den_ngay);
  return db::query_all_tolerant<InvoiceGoodsJson>(conn, sql, mst, chieu);
}

Result<std::vector<InvoiceGoodsJson>> purchases_with_detail_json(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<InvoiceGoodsJson>(
      **conn,
      std::string(kWithGoodsJson) + " WHERE mst_cty = ? AND chieu = 'mua_vao' AND detail_json IS NOT NULL ORDER BY id",
      mst);
}

}  // namespace sokara::invoices

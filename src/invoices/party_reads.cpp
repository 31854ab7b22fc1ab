/*
 * Reads invoices with their seller and buyer by single SELECTs over `hoa_don` on the connection
 * the caller passes. One record type names both the select list and the type the rows are read
 * into, so the columns stay in step with the members. The SQL texts are function-local statics,
 * built on the first call and reused; the values that differ per call are bound, not spliced in.
 */
#include "invoices/party_reads.h"

#include "db/tolerant_rows.h"
#include "invoices/counting.h"

namespace sokara::invoices {

namespace {

// Stops before WHERE so that each read appends its own filter and order. Being a function rather
// than a global, it is built before the statics that use it.
const std::string& with_parties() {
  static const std::string sql = "SELECT " + select_list<InvoiceWithParties>() + " FROM hoa_don";
  return sql;
}

}  // namespace

Result<std::vector<InvoiceWithParties>> invoices_dated_up_to(db::Connection& conn, const std::string& mst,
                                                             const std::string& chieu, const std::string& den_ngay,
                                                             const std::optional<std::string>& mst_doi_tac) {
  // The counted condition is joined without brackets, so it must hold no OR at its top level: that
  // would let rows past the company and date filters.
  static const std::string all = with_parties() + " WHERE mst_cty = ?1 AND chieu = ?2 AND ngay_hd <= ?3 AND " +
                                 counted_condition() + " ORDER BY ngay_hd ASC, id ASC";
  // The tax code is ?4 and used twice but bound once; the date keeps ?3 in both texts, so the
  // first three arguments are the same.
  static const std::string of_partner =
      with_parties() +
      " WHERE mst_cty = ?1 AND chieu = ?2 AND (mst_nguoi_ban = ?4 OR mst_nguoi_mua = ?4)"
      " AND ngay_hd <= ?3 AND " +
      counted_condition() + " ORDER BY ngay_hd ASC, id ASC";
  if (mst_doi_tac)
    return db::query_all_tolerant<InvoiceWithParties>(conn, of_partner, mst, chieu, den_ngay, *mst_doi_tac);
  return db::query_all_tolerant<InvoiceWithParties>(conn, all, mst, chieu, den_ngay);
}

Result<std::vector<InvoiceWithParties>> uncounted_invoices_dated_up_to(db::Connection& conn, const std::string& mst,
                                                                       const std::string& chieu,
                                                                       const std::string& den_ngay) {
  // The brackets make NOT cover the whole counted condition and not just its first term.
  static const std::string sql = with_parties() + " WHERE mst_cty = ?1 AND chieu = ?2 AND ngay_hd <= ?3 AND NOT (" +
                                 counted_condition() + ") ORDER BY ngay_hd ASC, id ASC";
  return db::query_all_tolerant<InvoiceWithParties>(conn, sql, mst, chieu, den_ngay);
}

Result<std::vector<InvoiceWithParties>> latest_invoices_with_parties(db::Connection& conn, const std::string& mst,
                                                                     int64_t limit) {
  // SQLite sorts NULL below every value, which puts undated invoices last in a descending order.
  static const std::string sql = with_parties() + " WHERE mst_cty = ? ORDER BY ngay_hd DESC LIMIT ?";
  return db::query_all_tolerant<InvoiceWithParties>(conn, sql, mst, limit);
}

Result<std::optional<InvoiceParties>> first_invoice_parties(db::Connection& conn, const std::string& mst,
                                                            const std::string& chieu, const std::string& mst_doi_tac) {
  static const std::string sql = "SELECT " + select_list<InvoiceParties>() +
                                 " FROM hoa_don WHERE mst_cty = ?1 AND chieu = ?2"
                                 " AND (mst_nguoi_ban = ?3 OR mst_nguoi_mua = ?3) ORDER BY id LIMIT 1";
  auto rows = db::query_all_tolerant<InvoiceParties>(conn, sql, mst, chieu, mst_doi_tac);
  if (!rows) return rows.err();
  // LIMIT 1 leaves at most one row. No match is a success holding none, distinct from the error
  // returned above.
  if (rows->empty()) return std::optional<InvoiceParties>();
  return std::optional<InvoiceParties>(std::move(rows->front()));
}

Result<std::vector<PurchaseWithSeller>> purchases_of_at_least(db::Connection& conn, const std::string& mst,
                                                              double tong_tien_toi_thieu,
                                                              const std::optional<std::string>& tu_ngay,
                                                              const std::optional<std::string>& den_ngay) {
  // An absent bound is bound as NULL and drops its condition.
  static const std::string sql = "SELECT " + select_list<PurchaseWithSeller>() +
                                 " FROM hoa_don WHERE mst_cty = ?1 AND chieu = 'mua_vao' AND tong_tien >= ?4"
                                 " AND (?2 IS NULL OR ngay_hd >= ?2) AND (?3 IS NULL OR ngay_hd <= ?3) AND " +
                                 counted_condition() + " ORDER BY ngay_hd DESC";
  // Arguments follow the parameter numbers, not their place in the text: the amount is ?4 though
  // it is compared first. With `tu_ngay` absent, `?2 IS NULL` is true and its bracket passes every
  // row.
  return db::query_all_tolerant<PurchaseWithSeller>(conn, sql, mst, tu_ngay, den_ngay, tong_tien_toi_thieu);
}

}  // namespace sokara::invoices

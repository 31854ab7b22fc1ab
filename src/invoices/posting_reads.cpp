/*
 * Builds the SELECT texts for the invoices that vouchers are made from and runs them through the
 * tolerant row reader. Two base texts supply the column lists, taken from the record types, and
 * each read appends its own filter and order. The texts are function-local statics, put together
 * once on first use, so values reach them only as bound parameters, in the order of their question
 * marks.
 */
#include "invoices/posting_reads.h"

#include <fmt/format.h>

#include <string_view>

#include "db/sqlite.h"
#include "db/tolerant_rows.h"
#include "invoices/counting.h"

namespace sokara::invoices {

namespace {

// Parameters: mst, chieu, tu_ngay, den_ngay, and for the restricted query a JSON array of the ids to keep.
const std::string& to_propose() {
  // The LEFT JOIN keeps an invoice that has no detail row. The text ends inside its WHERE clause,
  // so a caller can append either another AND or the ordering.
  static const std::string sql = "SELECT " + select_list<InvoiceToPropose>("h") +
                                 " FROM hoa_don h LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id"
                                 " WHERE h.mst_cty = ? AND h.chieu = ? AND h.ngay_hd >= ? AND h.ngay_hd <= ? AND " +
                                 counted_condition("h");
  return sql;
}
constexpr std::string_view kOldestFirst = " ORDER BY h.ngay_hd ASC, h.id ASC";

const std::string& to_post() {
  static const std::string sql = "SELECT " + select_list<InvoiceToPost>() + " FROM hoa_don";
  return sql;
}

}  // namespace

Result<std::vector<InvoiceToPropose>> invoices_to_propose(db::Connection& conn, const std::string& mst,
                                                          const std::string& chieu, const std::string& tu_ngay,
                                                          const std::string& den_ngay,
                                                          const std::optional<std::vector<int64_t>>& ids) {
  // An empty list counts as no list: {} reads the whole window, while {7, 9} keeps at most those
  // two invoices.
  if (ids && !ids->empty()) {
    // The ids travel as one JSON parameter, so the text stays the same however many there are.
    static const std::string restricted =
        fmt::format("{} AND h.id IN (SELECT value FROM json_each(?)){}", to_propose(), kOldestFirst);
    return db::query_all_tolerant<InvoiceToPropose>(conn, restricted, mst, chieu, tu_ngay, den_ngay,
                                                    db::id_array(*ids));
  }
  static const std::string all = to_propose() + std::string(kOldestFirst);
  return db::query_all_tolerant<InvoiceToPropose>(conn, all, mst, chieu, tu_ngay, den_ngay);
}

Result<std::vector<InvoiceToPost>> invoices_to_post(db::Connection& conn, const std::string& mst,
                                                    const std::string& chieu, const std::string& tu_ngay,
                                                    const std::string& den_ngay) {
  static const std::string sql = to_post() + " WHERE mst_cty = ? AND chieu = ? AND ngay_hd >= ? AND ngay_hd <= ? AND " +
                                 counted_condition() + " ORDER BY id";
  return db::query_all_tolerant<InvoiceToPost>(conn, sql, mst, chieu, tu_ngay, den_ngay);
}

Result<std::vector<InvoiceToPost>> company_invoices_to_post(db::Connection& conn, const std::string& mst) {
  // With no date bounds, undated invoices stay in; a window's comparisons drop them, since NULL
  // satisfies neither.
  static const std::string sql =
      to_post() + " WHERE mst_cty = ? AND " + counted_condition() + " ORDER BY ngay_hd ASC, id ASC";
  return db::query_all_tolerant<InvoiceToPost>(conn, sql, mst);
}

Result<std::optional<InvoiceToPost>> stored_invoice(db::Connection& conn, const std::string& mst, int64_t id) {
  // The company test makes another company's id read as none.
  static const std::string sql = to_post() + " WHERE id = ? AND mst_cty = ?";
  auto rows = db::query_all_tolerant<InvoiceToPost>(conn, sql, id, mst);
  if (!rows) return rows.err();
  if (rows->empty()) return std::optional<InvoiceToPost>();
  return std::optional<InvoiceToPost>(std::move(rows->front()));
}

}  // namespace sokara::invoices

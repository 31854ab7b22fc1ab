/*
 * Adds up journal line amounts per linked invoice through one prepared statement. The side picks
 * the query text once, in prepare; each later sum rebinds and reruns that statement, so calls on
 * one object must not overlap.
 */
#include "books/linked_line_sums.h"

#include <utility>

namespace sokara::books {

namespace {

// ?1 the company, ?2 the invoice, ?3 the account.
constexpr std::string_view kByCredit =
    "SELECT COALESCE(SUM(bt.so_tien), 0.0) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
    " WHERE ct.mst_cty = ?1 AND ct.hoa_don_id = ?2 AND bt.tk_co = ?3";
constexpr std::string_view kByDebit =
    "SELECT COALESCE(SUM(bt.so_tien), 0.0) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
    " WHERE ct.mst_cty = ?1 AND ct.hoa_don_id = ?2 AND bt.tk_no = ?3";

}  // namespace

Result<LinkedLineSums> LinkedLineSums::prepare(db::Connection& conn, Side side) {
  auto stmt = conn.prepare(side == Side::Credit ? kByCredit : kByDebit);
  if (!stmt) return stmt.err();
  return LinkedLineSums(std::move(*stmt));
}

Result<double> LinkedLineSums::of(std::string_view mst_cty, int64_t hoa_don_id, std::string_view tai_khoan) {
  // Clears a run that an earlier failed step left open; SQLite refuses new bindings on a statement
  // in mid-run.
  stmt_.reset();
  if (auto bound = stmt_.bind_all(mst_cty, hoa_don_id, tai_khoan); !bound) return bound.err();
  auto row = stmt_.step();
  if (!row) return row.err();
  // An aggregate always yields its one row; COALESCE makes it a number.
  const double sum = *row ? stmt_.column_double(0) : 0.0;
  // Ends the read once the value is copied out.
  stmt_.reset();
  return sum;
}

}  // namespace sokara::books

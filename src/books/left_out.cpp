/*
 * Takes the uncounted invoices from the register's count, then looks up vouchers whose source is
 * 'tay' by invoice id and adds a label for each to the same result. A failure at either step
 * returns the error alone, never a partial list.
 */
#include "books/left_out.h"

#include <fmt/format.h>

#include <map>
#include <vector>

#include "db/rows.h"

namespace sokara::books {

Result<invoices::LeftOut> count_left_out(db::Connection& conn, std::string_view mst,
                                         const invoices::InvoiceScope& scope) {
  auto out = invoices::count_uncounted(conn, mst, scope);
  // A failed count and an empty one both leave here, before any voucher is read.
  if (!out || out->invoices.empty()) return out;
  // The pointers refer to elements of out->invoices, so that vector must not grow or be reassigned
  // while the map is in use; the loop below appends only to hand_vouchers.
  std::map<int64_t, const invoices::UncountedInvoice*> by_id;
  std::vector<int64_t> ids;
  ids.reserve(out->invoices.size());
  for (const invoices::UncountedInvoice& invoice : out->invoices) {
    by_id.emplace(invoice.id, &invoice);
    ids.push_back(invoice.id);
  }
  // The ids travel as one JSON array, so the statement's text stays the same for any number of
  // invoices.
  auto stmt = conn.prepare(
      "SELECT so_ct, hoa_don_id FROM chung_tu WHERE mst_cty = ?1 AND nguon = 'tay'"
      " AND hoa_don_id IN (SELECT value FROM json_each(?2)) ORDER BY ngay_ct, id");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst, db::id_array(std::span<const int64_t>(ids))); !st) return st.err();
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) break;
    const auto invoice = by_id.find(stmt->column_int64(1));
    if (invoice == by_id.end()) continue;
    out->hand_vouchers.push_back(
        fmt::format("{} (HĐ {}/{})", stmt->column_text(0), invoice->second->ky_hieu_hd, invoice->second->so_hd));
  }
  return out;
}

Result<invoices::LeftOut> count_left_out(db::Pool& pool, std::string_view mst, const invoices::InvoiceScope& scope) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return count_left_out(**conn, mst, scope);
}

}  // namespace sokara::books

/*
 * Deletes in two statements and takes conn.changes() right after each, before the next statement
 * replaces that count.
 */
#include "invoices/company_rows.h"

namespace sokara::invoices {

Result<DeletedInvoiceRows> delete_company_invoices(db::Connection& conn, const std::string& mst) {
  DeletedInvoiceRows out;
  // Detail rows go first, because the subquery finds them through the hoa_don rows.
  if (auto st = conn.execute(
          "DELETE FROM hoa_don_detail WHERE hoa_don_id IN (SELECT id FROM hoa_don WHERE mst_cty = ?)", mst);
      !st) {
    return st.err();
  }
  out.hoa_don_detail = conn.changes();
  if (auto st = conn.execute("DELETE FROM hoa_don WHERE mst_cty = ?", mst); !st) return st.err();
  out.hoa_don = conn.changes();
  return out;
}

}  // namespace sokara::invoices

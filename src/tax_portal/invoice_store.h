// Storing one page of the portal's invoice list: every item mapped and upserted into `hoa_don` (so an invoice
// downloaded again keeps its id, its files and its detail, and the search index follows through its triggers), its
// raw JSON put in the detail cache, and the company's hash chain kept sealed, all in one transaction per page. It is
// the one place a status reaches the store, so it is also where the books follow the portal: in the same transaction,
// what the writers booked for an invoice the page lists as cancelled or replaced is reversed (vouchers:
// books/invoice_reversal.h; stock notes: inventory/stock_notes.h; a sale's cost of goods: inventory/issue_cost.h),
// and what was reversed of an invoice the page lists as standing again is booked again, dated by the books'
// reversal_day from `today`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::tax_portal {

// What storing one page did.
struct PageWrite {
  int64_t imported = 0;                     // rows inserted or updated
  int64_t skipped = 0;                      // items whose row could not be written (each logged)
  std::optional<std::string> last_error;    // the database's text of the last skipped item
  int64_t reversed = 0;                     // vouchers and stock notes reversed
  int64_t restored = 0;                     // vouchers booked again and reversing notes withdrawn
  std::vector<std::string> reversal_notes;  // hand-typed vouchers to look at, reversals refused, costs given back,
                                            // reversals in a later year, closings to run again
};

// Writes the items of one page (a JSON array; other values write nothing) for company `mst` and direction `chieu`
// ("ban_ra" or "mua_vao"). An item whose row is refused is skipped, logged and counted; the others are committed
// together with the re-seal of the rows whose chain fields changed. Fails with the database's text when the page as
// a whole cannot be written (nothing of it is then stored).
Result<PageWrite> store_invoice_page(db::Pool& pool, std::string_view mst, std::string_view chieu, const Json& items,
                                     std::string_view today);

}  // namespace sokara::tax_portal

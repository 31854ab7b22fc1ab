// Stock receipts from purchase invoices: one PN voucher (debit 156, credit 331) per counted purchase invoice with
// goods lines, one journal line per goods line that moves stock, and the catalogue item of each line under its item
// code. Written through the books' one posting step: a receipt for a purchase whose value is already in the books
// moves stock only (its lines without accounts).
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "db/pool.h"
#include "inventory/records.h"
#include "records/api_response.h"

namespace sokara::inventory {

// Writes the receipts of the company's counted purchase invoices (invoices/counting.h) with stored goods lines dated
// within `tu_ngay`..`den_ngay` (an absent bound drops its condition), all in one transaction; the 331 side names the
// seller (books/invoice_booking.h). A receipt belongs to its invoice: a second run
// rewrites the same voucher (date, description, lines, total) and keeps its number; a new receipt is numbered "PN"
// and the invoice number, with the series (and then a counter) added when another voucher holds that number, so
// invoices of one number from different sellers never share or overwrite a receipt. An invoice whose receipt would
// be written into a locked period, or moved out of one, is skipped and not counted; so is an invoice without a
// calendar-day date. `data` {"created_receipts", "message", "new_item_codes" (item codes the run added to the
// catalogue), "synced_invoices", "synced_items" (journal lines)}, the message also naming the invoices left out and
// why; a database failure is the error and leaves nothing of the run.
Result<records::ApiReply<StockReceiptSync>> dong_bo_kho_tu_hoa_don_mua(db::Pool& pool, const std::string& mst,
                                                                       const std::optional<std::string>& tu_ngay,
                                                                       const std::optional<std::string>& den_ngay);

}  // namespace sokara::inventory

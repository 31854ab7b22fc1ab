// Stock receipts from purchase invoices: one PN voucher (debit 156, credit 331) per counted purchase invoice with
// goods lines, one journal line per goods line that moves stock, and the catalogue item of each line under its item
// code. Written through the books' one posting step: a receipt for a purchase whose value is already in the books
// moves stock only (its lines without accounts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "inventory/records.h"
#include "invoices/counting.h"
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

// What one run of the receipts wrote and passed over, for a writer that receives purchases as part of its own run.
struct ReceiptsRun {
  int64_t created_receipts = 0;  // receipts written or rewritten
  int64_t synced_items = 0;      // their journal lines
  int64_t new_item_codes = 0;
  std::vector<std::string> unreadable;  // unreadable_goods_text of each invoice whose goods lines cannot be read
  std::vector<std::string> undated;     // "{series}/{number}" of each invoice without a calendar-day date
  invoices::LeftOut left_out;           // the window's invoices that do not count
};

// The run of dong_bo_kho_tu_hoa_don_mua (the same receipts, one transaction), its counts and the invoices it passed
// over as they are; a database failure is the error and leaves nothing of the run.
Result<ReceiptsRun> receive_purchases(db::Pool& pool, const std::string& mst, const std::optional<std::string>& tu_ngay,
                                      const std::optional<std::string>& den_ngay);

// What a run's message adds for the undated invoices it passed over (ReceiptsRun::undated): passed_over_note of
// "hóa đơn không có ngày hợp lệ, chưa nhập kho".
std::string undated_note(const std::vector<std::string>& undated);

}  // namespace sokara::inventory

// Stock sync over several companies: every counted purchase invoice (invoices/counting.h) with stored goods lines is
// received into stock as the stock receipts receive it (inventory/receipts.h: a PN voucher through the books' one
// posting step, so the stock card and the items list count it once whichever writer came first, and goods the
// booking sent to an expense or a prepaid account do not enter stock), and gets one stock-in note ("NHAP", numbered
// "PNK-" and the invoice number) with a line per goods line its receipt brought in, at the receipt's quantity and
// value. A goods line's item is added to the company's catalogue under the code its name gives when missing, with the
// notes' accounts. An invoice without a receipt (its period locked, no calendar-day date, nothing received) gets no
// note; one that already has its note is passed over, one whose goods lines cannot be read is named in the result.
// Each company's notes are written in one transaction and each invoice's inside a savepoint of its own, so a note is
// kept only with all its lines.
#pragma once

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"
#include "goods_lines/goods_lines.h"
#include "inventory/stock_notes.h"
#include "oversight/records.h"

namespace sokara::oversight {

// The note line and item of one goods line that moves stock (inventory/goods.h): its name, its unit ("Cái" when
// absent), its quantity and amount as the stock features count them, its unit price, and the code its name gives.
struct StockNoteLine {
  inventory::StockNoteItem line;
  std::string dvt;
};
StockNoteLine stock_note_line(const goods_lines::DongHangHoa& goods, const Clock& clock);

// Syncs the companies of `mst_list` in list order (a code given twice is processed twice). The error: a company's
// transaction could not be begun or committed (the database's text); companies committed before keep their notes.
Result<KetQuaBatch> service_hub_chay_batch_dong_bo_kho(db::Pool& pool, const std::vector<std::string>& mst_list,
                                                       const Clock& clock);

}  // namespace sokara::oversight

// Stock sync over several companies: every counted purchase invoice (invoices/counting.h) with stored goods lines
// becomes one stock-in note
// ("NHAP", numbered "PNK-" and the invoice number) with a line per goods line that moves stock, the same lines the
// stock receipts write, and each line's item is added to the company's catalogue under the code its name gives when
// missing. Notes are kept apart from the books: no voucher, no journal line, no period lock. Each company is synced
// in one transaction and each invoice inside a savepoint of its own, so a note is kept only with all its lines; an
// invoice that already has its note is passed over, one whose goods lines cannot be read is named in the result.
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

// The weighted-average issue cost of a period: every active item sold on the period's sales invoices valued at the
// average unit cost of its opening stock and the period's receipts (stock as books/item_stock.h counts it, so an
// earlier period's cost voucher has already taken its units), and the cost-of-goods voucher of the period (PKT,
// debit 632, credit 156, one line per item issued) when asked for. Nothing is issued from stock that is not there.
#pragma once

#include <string>

#include "core/result.h"
#include "db/pool.h"
#include "inventory/records.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::inventory {

// One `DongGiaVon` per active item with a quantity sold above 0 in `tu_ngay`..`den_ngay` (dates compared as text),
// by item code. Sales lines meet items through the item code of their trimmed name. A row issues what was sold, but
// never more than is on hand at the voucher's date and stays on hand after it, valued in whole đồng (halves to the
// even đồng); an item that issues all it holds takes the value left with it. The reply's message names every item sold
// beyond its stock with the quantity left unissued ("Không đủ tồn kho ... Thiếu: {ten} ({ma_vt}) {quantity} {unit};
// ..."), goods never received included; items deleted from the catalogue are left out. When `tu_dong_sinh_chung_tu` and
// a quantity is issued (or the period's voucher exists and must give back what it issued), the voucher "GV" +
// `den_ngay` without "-" is written (or rewritten, keeping its date; its own lines are not counted as stock already
// issued) in one transaction that also reads the figures, and is named in every row; a period locked at the voucher's
// date answers the books' "locked" failure envelope with nothing written. Any database failure is the error.
Result<records::ApiReply<std::vector<DongGiaVon>>> ke_toan_tinh_gia_xuat_kho_binh_quan(db::Pool& pool,
                                                                                       const std::string& mst,
                                                                                       const std::string& tu_ngay,
                                                                                       const std::string& den_ngay,
                                                                                       bool tu_dong_sinh_chung_tu);

}  // namespace sokara::inventory

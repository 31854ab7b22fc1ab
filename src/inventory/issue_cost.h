// The weighted-average issue cost of a period: every active item sold on the period's sales invoices valued at the
// average unit cost of its opening stock and the period's receipts (stock as books/item_stock.h counts it, so an
// earlier period's cost voucher has already taken its units), and the cost-of-goods voucher of the period (PKT,
// debit 632, credit 156, one line per item issued) when asked for. Nothing is issued from stock that is not there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"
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
// Run again after a sale of the period stopped counting (or counted again), the voucher still issues what the
// reversals dated apart from it give back (follow_cost_of_sales), so the period keeps its revenue and its cost as
// they stand and the reversal alone takes them back.
Result<records::ApiReply<std::vector<DongGiaVon>>> ke_toan_tinh_gia_xuat_kho_binh_quan(db::Pool& pool,
                                                                                       const std::string& mst,
                                                                                       const std::string& tu_ngay,
                                                                                       const std::string& den_ngay,
                                                                                       bool tu_dong_sinh_chung_tu);

// What following the cost of goods of sales whose status changed did.
struct CostFollowing {
  int64_t given_back = 0;   // vouchers giving back the cost of a sale that stopped counting
  int64_t taken_again = 0;  // vouchers issuing it again for a sale that counts again
  std::vector<std::string> notes;
};

// On the caller's open transaction (the sync that stored the sales' statuses): the cost of goods follows the sales
// `uncounted` (no longer counting) and `counted` (counting, maybe again) of `mst`. A sale dated in the period of a
// cost-of-goods voucher (source "tinh_gia_von", the period its description names) is issued by it; of each item the
// voucher issued, what stays issued (its lines with what reversals gave back and took again) is at most what the
// counted sales of the period sold. A sale that stopped counting gives back its share of that excess: quantity and
// value (whole đồng, at the voucher's unit value; the last units take the value left) on the accounts of the
// voucher's line, negated, item and quantity kept, so the stock card takes the units back; a sale that counts again
// takes back what it gave. Each is a voucher of kind PKT, source invoices::kReversalSource, linked to the sale,
// numbered after the period's voucher ("{so_ct}-DAO", "{so_ct}-GL"), dated as the sale's other reversals
// (books/closed_periods.h reversal_day), and named in `notes` ("HĐ {ky_hieu}/{so}: trả lại giá vốn {n} đồng (632/156)
// ngày {dd/mm/yyyy}", or "ghi lại giá vốn"). A refusal of the voucher writer is noted and writes nothing. The error is
// the database's text.
Result<CostFollowing> follow_cost_of_sales(db::Connection& conn, std::string_view mst,
                                           const std::vector<int64_t>& uncounted, const std::vector<int64_t>& counted,
                                           std::string_view today);

}  // namespace sokara::inventory

// The weighted-average issue cost of a period: every active item sold on the period's sales invoices valued at the
// average unit cost of its opening stock and the period's receipts, and the cost-of-goods voucher of the period
// (PKT, debit 632, credit 156, one line per item) when asked for.
#pragma once

#include <string>

#include "core/result.h"
#include "db/pool.h"
#include "inventory/records.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::inventory {

// One `DongGiaVon` per active item with a quantity sold above 0 in `tu_ngay`..`den_ngay` (dates compared as text),
// by item code, its cost (quantity × average unit cost) in whole đồng, halves to the even đồng, as it is booked. Sales
// lines meet items through the item code of their trimmed name. When `tu_dong_sinh_chung_tu`
// and the total cost is above 0, the voucher "GV" + `den_ngay` without "-" is written (or rewritten, keeping its
// date) in one transaction and named in every row; a period locked at the voucher's date (also one locked while the
// call waited to write) answers the books' "locked" failure envelope with nothing written. Any database failure is the
// error.
Result<records::ApiReply<std::vector<DongGiaVon>>> ke_toan_tinh_gia_xuat_kho_binh_quan(db::Pool& pool,
                                                                                       const std::string& mst,
                                                                                       const std::string& tu_ngay,
                                                                                       const std::string& den_ngay,
                                                                                       bool tu_dong_sinh_chung_tu);

}  // namespace sokara::inventory

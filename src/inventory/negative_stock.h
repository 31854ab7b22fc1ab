// The negative-stock check: every sales-invoice goods line whose quantity exceeds the item's stock on hand at the
// invoice date as the one stock reader counts it (books/item_stock.h: every movement before that day, and the
// receipts of the day itself), with advice for the user. Writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "books/items.h"
#include "core/result.h"
#include "db/pool.h"
#include "inventory/records.h"

namespace sokara::inventory {

// The findings over the company's sales invoices with stored goods lines dated within `tu_ngay`..`den_ngay` (an
// absent bound drops its condition, so undated invoices count only without bounds), in invoice order (date, id)
// and line order. Sales lines meet stock through the item code of their trimmed name. Any database failure, a
// failed stock sum included, is the error: a line is never reported short because its stock could not be read.
Result<std::vector<DongXuatAmKho>> ke_toan_check_xuat_am_kho(db::Pool& pool, const std::string& mst,
                                                             const std::optional<std::string>& tu_ngay,
                                                             const std::optional<std::string>& den_ngay);

// The items sold beyond their stock within `tu_ngay`..`den_ngay`, as the check above finds them: one per item code
// (in byte order) with the name of its first short line and, as its quantity, the least of stock on hand less the
// quantity sold over its short lines (below 0). The errors are the check's.
Result<std::vector<books::ItemOnHand>> items_sold_beyond_stock(db::Pool& pool, const std::string& mst,
                                                               const std::string& tu_ngay, const std::string& den_ngay);

}  // namespace sokara::inventory

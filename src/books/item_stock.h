// Stock of items from their journal lines, walked as the stock card walks them: each line carrying an item moves
// it, a line of a voucher of kind exactly "PN" as a receipt and any other as an issue, in date, voucher and line
// order; an issue never takes the quantity or the value below 0 (each limited on its own).
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

// A quantity and a value of one item in stock.
struct StockBalance {
  double so_luong = 0;
  double so_tien = 0;
};

// `balance` after one line of a voucher of kind `loai_ct` moving `so_luong` for `so_tien`.
StockBalance after_stock_movement(StockBalance balance, std::string_view loai_ct, double so_luong, double so_tien);

// The stock on hand of the company's items, by item id: the balance after every dated line that carries the item
// (the stock card's closing balance over all its dates). Items without such lines are not in the map. Values that
// are not numbers count as 0; the error is the database's text.
Result<std::map<int64_t, StockBalance>> stock_on_hand_by_item(db::Connection& conn, std::string_view mst);

}  // namespace sokara::books

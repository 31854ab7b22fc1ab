// Stock from the journal, as the stock features of src/inventory count it: sums of an item's quantities and amounts
// over the company's journal lines of one voucher kind in a date window, and the opening balance they make (receipts
// of PN vouchers less issues of PX vouchers).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

// A quantity and a value of one item.
struct StockSum {
  double so_luong = 0;
  double so_tien = 0;
};

// Sums of `so_luong` and `so_tien` (NULL as 0) of the company's lines of item `vat_tu_id` in vouchers of kind
// `loai_ct` dated before `truoc` (text comparison); the error is the database's text.
Result<StockSum> movement_before(db::Connection& conn, std::string_view mst, int64_t vat_tu_id,
                                 std::string_view loai_ct, std::string_view truoc);

// The same over vouchers dated from `tu` to `den`, both included.
Result<StockSum> period_movement(db::Connection& conn, std::string_view mst, int64_t vat_tu_id,
                                 std::string_view loai_ct, std::string_view tu, std::string_view den);

// The item's stock before `ngay`: PN receipts less PX issues dated before it, the quantity and the value each
// limited at 0 on its own. Other voucher kinds (the PKT cost-of-goods voucher among them) do not count.
Result<StockSum> opening_stock(db::Connection& conn, std::string_view mst, int64_t vat_tu_id, std::string_view ngay);

}  // namespace sokara::books

// The one reader of stock on hand: an item's stock at any date is the walk of every journal line that carries the
// item, in date, voucher and line order, a line of a voucher of kind exactly "PN" as a receipt and any other as an
// issue; an issue never takes the quantity or the value below 0 (each limited on its own). The stock card, the items
// list, the negative-stock check and the issue cost all count stock through it, so one item on one day has one stock
// whatever range is asked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One item's stock through its journal lines, read once and asked at any date. Dates compare as text; a value that
// is not text reads as "" and one that is not a number as 0.
class ItemStock {
 public:
  // The walk of the company's lines of item `vat_tu_id`, leaving out the lines of voucher `without_voucher` (a
  // voucher about to be written again). The error is the database's text.
  static Result<ItemStock> read(db::Connection& conn, std::string_view mst, int64_t vat_tu_id,
                                std::optional<int64_t> without_voucher = std::nullopt);

  // The stock before `ngay`: every line dated earlier.
  StockBalance before(std::string_view ngay) const;

  // The stock at the end of `ngay`: every line dated that day or earlier.
  StockBalance through(std::string_view ngay) const;

  // The stock a sale of `ngay` may draw on: the stock before that day with the receipts of that day added (an issue
  // of the sale's own day is that sale's issue, not an earlier one).
  StockBalance for_sale_on(std::string_view ngay) const;

  // The least quantity on hand from the end of `ngay` on: after that day and after every later line. An issue of
  // `ngay` may take at most this much without leaving a later issue short.
  double least_quantity_from(std::string_view ngay) const;

  // The receipts (PN lines) dated from `tu` to `den`, both included, summed.
  StockBalance receipts_within(std::string_view tu, std::string_view den) const;

 private:
  struct Step {
    std::string ngay_ct;
    bool receipt = false;
    double so_luong = 0;
    double so_tien = 0;
    StockBalance after;
  };
  std::vector<Step> steps_;
};

// The stock on hand of the company's items, by item id: each item's stock after all its lines (the stock card's
// closing balance over all its dates). Items without such lines are not in the map. The error is the database's text.
Result<std::map<int64_t, StockBalance>> stock_on_hand_by_item(db::Connection& conn, std::string_view mst);

}  // namespace sokara::books

#include "books/item_stock.h"

#include <algorithm>
#include <string>

#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

struct MovedLine {
  int64_t vat_tu_id = 0;
  std::string loai_ct;
  double so_luong = 0;
  double so_tien = 0;
  static auto fields() {
    return std::make_tuple(
        records::field("vat_tu_id", &MovedLine::vat_tu_id), records::field("loai_ct", &MovedLine::loai_ct),
        records::field("so_luong", &MovedLine::so_luong), records::field("so_tien", &MovedLine::so_tien));
  }
};

}  // namespace

StockBalance after_stock_movement(StockBalance balance, std::string_view loai_ct, double so_luong, double so_tien) {
  if (loai_ct == "PN") return StockBalance{balance.so_luong + so_luong, balance.so_tien + so_tien};
  return StockBalance{std::max(balance.so_luong - so_luong, 0.0), std::max(balance.so_tien - so_tien, 0.0)};
}

Result<std::map<int64_t, StockBalance>> stock_on_hand_by_item(db::Connection& conn, std::string_view mst) {
  auto lines = db::query_all_tolerant<MovedLine>(
      conn,
      "SELECT bt.vat_tu_id AS vat_tu_id, ct.loai_ct AS loai_ct, bt.so_luong AS so_luong, bt.so_tien AS so_tien"
      " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
      " WHERE bt.mst_cty = ? AND bt.vat_tu_id IS NOT NULL AND ct.ngay_ct IS NOT NULL"
      " ORDER BY bt.vat_tu_id, ct.ngay_ct ASC, ct.id ASC, bt.id ASC",
      mst);
  if (!lines) return lines.err();
  std::map<int64_t, StockBalance> on_hand;
  for (const MovedLine& line : *lines) {
    StockBalance& balance = on_hand[line.vat_tu_id];
    balance = after_stock_movement(balance, line.loai_ct, line.so_luong, line.so_tien);
  }
  return on_hand;
}

}  // namespace sokara::books

/*
 * Works out stock by replaying journal lines one by one through after_stock_movement, the one
 * place where a line changes a balance. ItemStock::read loads one item's lines in order and keeps
 * the balance after each as a step; the date questions then read those steps without going back to
 * the database. stock_on_hand_by_item runs the same walk over the whole company and keeps just the
 * closing balances. Order matters throughout, because an issue stops at 0: from empty, issue 5
 * then receipt 5 ends at 5, the reverse at 0.
 */
#include "books/item_stock.h"

#include <algorithm>
#include <string>

#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

// The field names must match the column aliases in kLineColumns, since rows are read into this
// struct by name.
struct MovedLine {
  int64_t vat_tu_id = 0;
  std::string ngay_ct;
  std::string loai_ct;
  double so_luong = 0;
  double so_tien = 0;
  static auto fields() {
    return std::make_tuple(
        records::field("vat_tu_id", &MovedLine::vat_tu_id), records::field("ngay_ct", &MovedLine::ngay_ct),
        records::field("loai_ct", &MovedLine::loai_ct), records::field("so_luong", &MovedLine::so_luong),
        records::field("so_tien", &MovedLine::so_tien));
  }
};

// The one order every stock figure walks lines in: the stock card's.
constexpr const char* kLineColumns =
    "SELECT bt.vat_tu_id AS vat_tu_id, ct.ngay_ct AS ngay_ct, ct.loai_ct AS loai_ct, bt.so_luong AS so_luong,"
    " bt.so_tien AS so_tien FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id";

}  // namespace

// Quantity and value are floored separately: 5 worth 500 less an issue of 8 for 300 leaves 0 worth
// 200. A receipt has no floor, and a negated issue line adds stock back.
StockBalance after_stock_movement(StockBalance balance, std::string_view loai_ct, double so_luong, double so_tien) {
  if (loai_ct == "PN") return StockBalance{balance.so_luong + so_luong, balance.so_tien + so_tien};
  return StockBalance{std::max(balance.so_luong - so_luong, 0.0), std::max(balance.so_tien - so_tien, 0.0)};
}

Result<ItemStock> ItemStock::read(db::Connection& conn, std::string_view mst, int64_t vat_tu_id,
                                  std::optional<int64_t> without_voucher) {
  // A null ?3 keeps every voucher; otherwise that voucher's lines drop out and the later balances
  // are computed as if it had never been written.
  auto lines = db::query_all_tolerant<MovedLine>(
      conn,
      std::string(kLineColumns) +
          " WHERE bt.mst_cty = ?1 AND bt.vat_tu_id = ?2 AND (?3 IS NULL OR ct.id IS NOT ?3)"
          " ORDER BY ct.ngay_ct ASC, ct.id ASC, bt.id ASC",
      mst, vat_tu_id, without_voucher);
  if (!lines) return lines.err();
  ItemStock stock;
  stock.steps_.reserve(lines->size());
  StockBalance balance;
  for (MovedLine& line : *lines) {
    balance = after_stock_movement(balance, line.loai_ct, line.so_luong, line.so_tien);
    stock.steps_.push_back(Step{std::move(line.ngay_ct), line.loai_ct == "PN", line.so_luong, line.so_tien, balance});
  }
  return stock;
}

StockBalance ItemStock::before(std::string_view ngay) const {
  StockBalance balance;
  for (const Step& step : steps_) {
    // Stopping at the first later date is right only because read sorted the steps by date.
    if (!(step.ngay_ct < ngay)) break;
    balance = step.after;
  }
  return balance;
}

StockBalance ItemStock::through(std::string_view ngay) const {
  StockBalance balance;
  for (const Step& step : steps_) {
    if (step.ngay_ct > ngay) break;
    balance = step.after;
  }
  return balance;
}

// With 10 before the day, a receipt of 5 and an issue of 12 on it, this gives 15, wherever the
// receipt stands among the day's vouchers.
StockBalance ItemStock::for_sale_on(std::string_view ngay) const {
  StockBalance balance = before(ngay);
  for (const Step& step : steps_) {
    if (step.ngay_ct == ngay && step.receipt)
      balance = after_stock_movement(balance, "PN", step.so_luong, step.so_tien);
  }
  return balance;
}

// If the day ends at 10 and later steps leave 4 and then 9, the answer is 4.
double ItemStock::least_quantity_from(std::string_view ngay) const {
  double least = through(ngay).so_luong;
  for (const Step& step : steps_) {
    if (step.ngay_ct > ngay) least = std::min(least, step.after.so_luong);
  }
  return least;
}

// Sums the movements themselves, not the balances, so the floor at 0 plays no part.
StockBalance ItemStock::receipts_within(std::string_view tu, std::string_view den) const {
  StockBalance sum;
  for (const Step& step : steps_) {
    if (step.receipt && step.ngay_ct >= tu && step.ngay_ct <= den) {
      sum.so_luong += step.so_luong;
      sum.so_tien += step.so_tien;
    }
  }
  return sum;
}

Result<std::map<int64_t, StockBalance>> stock_on_hand_by_item(db::Connection& conn, std::string_view mst) {
  auto lines = db::query_all_tolerant<MovedLine>(conn,
                                                 std::string(kLineColumns) +
                                                     " WHERE bt.mst_cty = ? AND bt.vat_tu_id IS NOT NULL"
                                                     " ORDER BY bt.vat_tu_id, ct.ngay_ct ASC, ct.id ASC, bt.id ASC",
                                                 mst);
  if (!lines) return lines.err();
  std::map<int64_t, StockBalance> on_hand;
  for (const MovedLine& line : *lines) {
    // An item's first line creates its entry at zero, from which its own walk starts.
    StockBalance& balance = on_hand[line.vat_tu_id];
    balance = after_stock_movement(balance, line.loai_ct, line.so_luong, line.so_tien);
  }
  return on_hand;
}

}  // namespace sokara::books

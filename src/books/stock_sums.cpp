/*
 * Sums an item's quantities and amounts over a company's journal lines with one SQL query whose
 * three date bounds are optional. The two public sums differ only in the bounds they pass, and the
 * opening balance subtracts one such sum from another. No state is kept between calls, and the
 * first read that fails ends the work with its error.
 */
#include "books/stock_sums.h"

#include <algorithm>
#include <optional>
#include <string>

#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

struct SumRow {
  double so_luong = 0;
  double so_tien = 0;
  static auto fields() {
    return std::make_tuple(records::field("so_luong", &SumRow::so_luong), records::field("so_tien", &SumRow::so_tien));
  }
};

// An absent bound drops its condition.
Result<StockSum> sum_lines(db::Connection& conn, std::string_view mst, int64_t vat_tu_id, std::string_view loai_ct,
                           std::optional<std::string_view> truoc, std::optional<std::string_view> tu,
                           std::optional<std::string_view> den) {
  // The numbered parameters let each bound be bound once though its condition uses it twice.
  auto rows = db::query_all_tolerant<SumRow>(
      conn,
      "SELECT COALESCE(SUM(bt.so_luong), 0) AS so_luong, COALESCE(SUM(bt.so_tien), 0) AS so_tien"
      " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
      " WHERE bt.mst_cty = ?1 AND bt.vat_tu_id = ?2 AND ct.loai_ct = ?3"
      " AND (?4 IS NULL OR ct.ngay_ct < ?4) AND (?5 IS NULL OR ct.ngay_ct >= ?5) AND (?6 IS NULL OR ct.ngay_ct <= ?6)",
      mst, vat_tu_id, loai_ct, truoc, tu, den);
  if (!rows) return rows.err();
  // An aggregate without GROUP BY yields a row even when no line matches, so a new item normally
  // gets its zeros from COALESCE, not from here.
  if (rows->empty()) return StockSum{};
  return StockSum{rows->front().so_luong, rows->front().so_tien};
}

}  // namespace

Result<StockSum> movement_before(db::Connection& conn, std::string_view mst, int64_t vat_tu_id,
                                 std::string_view loai_ct, std::string_view truoc) {
  return sum_lines(conn, mst, vat_tu_id, loai_ct, truoc, std::nullopt, std::nullopt);
}

Result<StockSum> period_movement(db::Connection& conn, std::string_view mst, int64_t vat_tu_id,
                                 std::string_view loai_ct, std::string_view tu, std::string_view den) {
  return sum_lines(conn, mst, vat_tu_id, loai_ct, std::nullopt, tu, den);
}

Result<StockSum> opening_stock(db::Connection& conn, std::string_view mst, int64_t vat_tu_id, std::string_view ngay) {
  auto nhap = movement_before(conn, mst, vat_tu_id, "PN", ngay);
  if (!nhap) return nhap.err();
  auto xuat = movement_before(conn, mst, vat_tu_id, "PX", ngay);
  if (!xuat) return xuat.err();
  // Example: 10 received for 500 and 12 issued for 450 give quantity 0 but value 50.
  return StockSum{std::max(nhap->so_luong - xuat->so_luong, 0.0), std::max(nhap->so_tien - xuat->so_tien, 0.0)};
}

}  // namespace sokara::books

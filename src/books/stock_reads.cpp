#include "books/stock_reads.h"

#include "db/rows.h"
#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

struct ItemId {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(records::field("id", &ItemId::id)); }
};

template <class Row>
std::optional<Row> first_of(std::vector<Row>& rows) {
  if (rows.empty()) return std::nullopt;
  return std::optional<Row>(std::move(rows.front()));
}

}  // namespace

Result<std::vector<StockItem>> active_stock_items(db::Connection& conn, std::string_view mst) {
  return db::query_all_tolerant<StockItem>(
      conn, "SELECT id, ma_vt, ten, dvt FROM vat_tu_hang_hoa WHERE mst_cty = ? AND active = 1 ORDER BY ma_vt", mst);
}

Result<std::optional<int64_t>> item_id_of_code(db::Connection& conn, std::string_view mst, std::string_view ma_vt) {
  auto row = db::query_one<ItemId>(conn, "SELECT id FROM vat_tu_hang_hoa WHERE mst_cty = ? AND ma_vt = ?", mst, ma_vt);
  if (!row) return row.err();
  if (!*row) return std::optional<int64_t>();
  return std::optional<int64_t>((*row)->id);
}

Result<std::optional<StockCardItem>> stock_card_item(db::Connection& conn, std::string_view mst,
                                                     std::string_view ma_vt) {
  auto rows = db::query_all_tolerant<StockCardItem>(
      conn, "SELECT id, ten, dvt, tk_kho, pp_gia_von FROM vat_tu_hang_hoa WHERE mst_cty = ? AND ma_vt = ? LIMIT 1", mst,
      ma_vt);
  if (!rows) return rows.err();
  return first_of(*rows);
}

Result<std::vector<StockMovement>> item_movements(db::Connection& conn, std::string_view mst, int64_t vat_tu_id,
                                                  std::string_view tu, std::string_view den) {
  return db::query_all_tolerant<StockMovement>(
      conn,
      "SELECT ct.ngay_ct AS ngay_ct, ct.so_ct AS so_ct, ct.loai_ct AS loai_ct,"
      " COALESCE(bt.dien_giai, ct.dien_giai, '') AS dien_giai, bt.so_luong AS so_luong, bt.don_gia AS don_gia,"
      " bt.so_tien AS so_tien"
      " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
      " WHERE bt.mst_cty = ?1 AND bt.vat_tu_id = ?2 AND ct.ngay_ct >= ?3 AND ct.ngay_ct <= ?4"
      " ORDER BY ct.ngay_ct ASC, ct.id ASC, bt.id ASC",
      mst, vat_tu_id, tu, den);
}

Result<std::optional<VoucherDate>> voucher_of_number(db::Connection& conn, std::string_view mst,
                                                     std::string_view loai_ct, std::string_view so_ct) {
  auto rows = db::query_all_tolerant<VoucherDate>(
      conn, "SELECT id, ngay_ct FROM chung_tu WHERE mst_cty = ? AND loai_ct = ? AND so_ct = ? LIMIT 1", mst, loai_ct,
      so_ct);
  if (!rows) return rows.err();
  return first_of(*rows);
}

Result<std::vector<InvoiceVoucher>> invoice_vouchers(db::Connection& conn, std::string_view mst,
                                                     std::string_view loai_ct, std::string_view nguon) {
  return db::query_all_tolerant<InvoiceVoucher>(
      conn,
      "SELECT id, ngay_ct, hoa_don_id FROM chung_tu WHERE mst_cty = ? AND loai_ct = ? AND nguon = ?"
      " AND hoa_don_id IS NOT NULL ORDER BY id",
      mst, loai_ct, nguon);
}

Result<std::map<int64_t, std::vector<ReceivedGoods>>> received_goods_by_invoice(db::Connection& conn,
                                                                                std::string_view mst) {
  auto stmt = conn.prepare(
      "SELECT ct.hoa_don_id, vt.ma_vt, bt.so_luong, bt.don_gia, bt.so_tien, bt.id FROM chung_tu ct"
      " LEFT JOIN but_toan bt ON bt.chung_tu_id = ct.id AND bt.vat_tu_id IS NOT NULL"
      " LEFT JOIN vat_tu_hang_hoa vt ON vt.id = bt.vat_tu_id"
      " WHERE ct.mst_cty = ? AND ct.loai_ct = 'PN' AND ct.hoa_don_id IS NOT NULL ORDER BY ct.hoa_don_id, ct.id, bt.id");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst); !st) return st.err();
  const auto number = [&](int column) {
    const db::ColumnType kind = stmt->column_type(column);
    return kind == db::ColumnType::integer || kind == db::ColumnType::real ? stmt->column_double(column) : 0.0;
  };
  std::map<int64_t, std::vector<ReceivedGoods>> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) break;
    if (stmt->column_type(0) != db::ColumnType::integer) continue;
    std::vector<ReceivedGoods>& goods = out[stmt->column_int64(0)];
    if (stmt->column_type(5) == db::ColumnType::null) continue;  // a receipt without item lines
    goods.push_back(ReceivedGoods{
        .ma_vt = stmt->column_type(1) == db::ColumnType::text ? std::string(stmt->column_text_view(1)) : "",
        .so_luong = number(2),
        .don_gia = number(3),
        .so_tien = number(4)});
  }
  return out;
}

}  // namespace sokara::books

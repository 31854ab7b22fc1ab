/*
 * Reads stock items and the vouchers and lines that move them, with SELECT statements only, each
 * held to the company given as mst. Most functions pass one statement to a row reader and return
 * its rows or its error; received_goods_by_invoice steps its statement itself and groups the rows
 * by invoice as they come. The functions share no state and can be called in any order. Where a
 * single row is sought, an empty optional means that nothing matched, while a failed read comes
 * back as an error.
 */
#include "books/stock_reads.h"

#include "db/rows.h"
#include "db/tolerant_rows.h"
#include "invoices/counting.h"

namespace sokara::books {

namespace {

// A row of one id. invoices_with_voucher_of reads invoice ids through it too, its query naming
// hoa_don_id as id.
struct ItemId {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(records::field("id", &ItemId::id)); }
};

// Moves the first row out, so the caller must not read that element of the vector afterwards.
template <class Row>
std::optional<Row> first_of(std::vector<Row>& rows) {
  if (rows.empty()) return std::nullopt;
  return std::optional<Row>(std::move(rows.front()));
}

}  // namespace

// Only here does active matter: item_id_of_code and stock_card_item find an item by its code
// whether it is active or not.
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

// Both end dates count. Ordering by date, then voucher id, then line id gives movements of the
// same day a fixed order. The description is the line's own, or the voucher's when the line has
// null; COALESCE passes over null only, so a line description that is empty but not null is kept.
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

// Leaves out a voucher that another one names in chung_tu_goc_id. The c in c.id is needed: inside
// the subquery a bare id would mean the id of r.
Result<std::vector<InvoiceVoucher>> invoice_vouchers(db::Connection& conn, std::string_view mst,
                                                     std::string_view loai_ct, std::string_view nguon) {
  return db::query_all_tolerant<InvoiceVoucher>(
      conn,
      "SELECT id, ngay_ct, hoa_don_id FROM chung_tu c WHERE mst_cty = ? AND loai_ct = ? AND nguon = ?"
      " AND hoa_don_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM chung_tu r WHERE r.chung_tu_goc_id = c.id)"
      " ORDER BY id",
      mst, loai_ct, nguon);
}

Result<std::map<int64_t, std::vector<ReceivedGoods>>> received_goods_by_invoice(db::Connection& conn,
                                                                                std::string_view mst) {
  // The test on vat_tu_id stands in the join, not in WHERE, so a receipt without item lines still
  // yields one row, with bt.id null. A receipt with two item lines and one other line yields two
  // rows.
  auto stmt = conn.prepare(
      "SELECT ct.hoa_don_id, vt.ma_vt, bt.so_luong, bt.don_gia, bt.so_tien, bt.id FROM chung_tu ct"
      " LEFT JOIN but_toan bt ON bt.chung_tu_id = ct.id AND bt.vat_tu_id IS NOT NULL"
      " LEFT JOIN vat_tu_hang_hoa vt ON vt.id = bt.vat_tu_id"
      " WHERE ct.mst_cty = ? AND ct.loai_ct = 'PN' AND ct.hoa_don_id IS NOT NULL AND ct.nguon <> ?"
      " AND NOT EXISTS (SELECT 1 FROM chung_tu r WHERE r.chung_tu_goc_id = ct.id)"
      " ORDER BY ct.hoa_don_id, ct.id, bt.id");
  if (!stmt) return stmt.err();
  // Drops receipts whose source is kReversalSource, while NOT EXISTS drops those that another
  // voucher names as its original. A null nguon is dropped too, because <> is not true for null.
  if (auto st = stmt->bind_all(mst, invoices::kReversalSource); !st) return st.err();
  // Tests the stored type first, so text or null counts as 0 and SQLite does not convert text that
  // looks like a number.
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
    // Creates the invoice's entry before the null check below, so an invoice whose receipts have
    // no item lines is in the map with an empty list, unlike one without a receipt, which is
    // absent.
    std::vector<ReceivedGoods>& goods = out[stmt->column_int64(0)];
    if (stmt->column_type(5) == db::ColumnType::null) continue;  // a receipt without item lines
    // The code is copied into a string because SQLite's column text does not outlive the next
    // step.
    goods.push_back(ReceivedGoods{
        .ma_vt = stmt->column_type(1) == db::ColumnType::text ? std::string(stmt->column_text_view(1)) : "",
        .so_luong = number(2),
        .don_gia = number(3),
        .so_tien = number(4)});
  }
  return out;
}

// The day ngay itself is included and there is no upper limit. Unlike invoice_vouchers, this keeps
// vouchers that another one names as its original.
Result<std::vector<NumberedVoucher>> vouchers_of_source_from(db::Connection& conn, std::string_view mst,
                                                             std::string_view loai_ct, std::string_view nguon,
                                                             std::string_view ngay) {
  return db::query_all_tolerant<NumberedVoucher>(
      conn,
      "SELECT id, so_ct, ngay_ct, dien_giai FROM chung_tu WHERE mst_cty = ? AND loai_ct = ? AND nguon = ?"
      " AND ngay_ct >= ? ORDER BY ngay_ct, id",
      mst, loai_ct, nguon, ngay);
}

// An id that belongs to another company's voucher gives an empty list, not an error. A hoa_don_id
// of 0 stands for a voucher linked to no invoice.
Result<std::vector<ItemLine>> voucher_item_lines(db::Connection& conn, std::string_view mst, int64_t id) {
  return db::query_all_tolerant<ItemLine>(
      conn,
      "SELECT COALESCE(ct.hoa_don_id, 0) AS hoa_don_id, bt.vat_tu_id, bt.tk_no, bt.tk_co, bt.so_luong, bt.so_tien"
      " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE ct.id = ? AND ct.mst_cty = ?"
      " AND bt.vat_tu_id IS NOT NULL ORDER BY bt.id",
      id, mst);
}

Result<std::set<int64_t>> invoices_with_voucher_of(db::Connection& conn, std::string_view mst,
                                                   const std::vector<int64_t>& ids, std::string_view loai_ct,
                                                   std::string_view nguon) {
  std::set<int64_t> out;
  if (ids.empty()) return out;
  // The ids travel as one JSON array in a single parameter, so the statement text is the same for
  // any number of them and SQLite's limit on bound parameters is not reached.
  auto rows = db::query_all_tolerant<ItemId>(
      conn,
      "SELECT DISTINCT hoa_don_id AS id FROM chung_tu WHERE mst_cty = ?1 AND (?2 = '' OR loai_ct = ?2) AND nguon = ?3"
      " AND hoa_don_id IN (SELECT value FROM json_each(?4))",
      mst, loai_ct, nguon, db::id_array(ids));
  if (!rows) return rows.err();
  for (const ItemId& row : *rows) out.insert(row.id);
  return out;
}

// Takes vouchers numbered so_ct, a hyphen, then anything. For PX12 the first 5 characters must be
// "PX12-": PX12-1 matches, PX123 and PX12 itself do not. Comparing with substr instead of LIKE
// keeps % and _ in a number literal. The chung_tu_goc_id test works the other way round from the
// one in invoice_vouchers: it drops the voucher that names an original and keeps the original.
Result<std::vector<ItemLine>> item_lines_numbered_after(db::Connection& conn, std::string_view mst,
                                                        std::string_view nguon, std::string_view so_ct) {
  return db::query_all_tolerant<ItemLine>(
      conn,
      "SELECT COALESCE(ct.hoa_don_id, 0) AS hoa_don_id, bt.vat_tu_id, bt.tk_no, bt.tk_co, bt.so_luong, bt.so_tien"
      " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE ct.mst_cty = ?1 AND ct.nguon = ?2"
      " AND ct.chung_tu_goc_id IS NULL AND substr(ct.so_ct, 1, length(?3) + 1) = ?3 || '-'"
      " AND bt.vat_tu_id IS NOT NULL ORDER BY ct.id, bt.id",
      mst, nguon, so_ct);
}

}  // namespace sokara::books

#include "inventory/stock_notes.h"

#include <tuple>

#include "db/rows.h"
#include "records/fields.h"

namespace sokara::inventory {

namespace {

struct NoteId {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(records::field("id", &NoteId::id)); }
};

}  // namespace

Result<std::optional<int64_t>> insert_phieu_kho(db::Connection& conn, const StockNote& note) {
  auto row = db::query_one<NoteId>(
      conn,
      "INSERT INTO phieu_kho (mst_cty, so_phieu, loai_phieu, ngay_phieu, ma_doi_tuong, ten_doi_tuong, dien_giai,"
      " hoa_don_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(mst_cty, loai_phieu, hoa_don_id) DO NOTHING"
      " RETURNING id",
      note.mst_cty, note.so_phieu, note.loai_phieu, note.ngay_phieu, note.ma_doi_tuong, note.ten_doi_tuong,
      note.dien_giai, note.hoa_don_id);
  if (!row) return row.err();
  if (!*row) return std::optional<int64_t>();
  return std::optional<int64_t>((*row)->id);
}

Status insert_chi_tiet_phieu_kho(db::Connection& conn, int64_t phieu_kho_id, const StockNoteItem& line) {
  return conn.execute(
      "INSERT INTO chi_tiet_phieu_kho (phieu_kho_id, ma_vt, so_luong, don_gia, thanh_tien, ghi_chu)"
      " VALUES (?, ?, ?, ?, ?, ?)",
      phieu_kho_id, line.ma_vt, line.so_luong, line.don_gia, line.thanh_tien, line.ghi_chu);
}

}  // namespace sokara::inventory

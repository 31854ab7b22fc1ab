/*
 * Keeps a company's items in one table, where company and code together identify a row, so each
 * write is a single insert that settles a conflict on that pair in its own way. The functions
 * taking AppState acquire their own connection and serve whole requests; the others run on the
 * caller's connection, so their writes belong to whatever transaction it has open. Deleting just
 * clears `active`, which is why a code can be taken though the list does not show it.
 */
#include "books/items.h"

#include "books/item_stock.h"
#include "db/rows.h"
#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

struct RowId {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(records::field("id", &RowId::id)); }
};

}  // namespace

Result<records::ApiReply<ItemKey>> ke_toan_upsert_vat_tu(const AppState& state, const VatTuInput& input) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // Defaults are filled in before the conflict is resolved, so they overwrite too: an item stored
  // with account "152" and sent again without tk_kho ends up on "156".
  auto st = (*conn)->execute(
      "INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten, dvt, tk_kho, pp_gia_von, active) VALUES (?, ?, ?, ?, ?, ?, 1)"
      " ON CONFLICT(mst_cty, ma_vt) DO UPDATE SET ten = excluded.ten, dvt = excluded.dvt, tk_kho = excluded.tk_kho,"
      " pp_gia_von = excluded.pp_gia_von, active = 1",
      input.mst_cty, input.ma_vt, input.ten, input.dvt, input.tk_kho.value_or("156"), input.pp_gia_von.value_or("BQ"));
  if (!st) return st.err();
  return records::api_ok_record(ItemKey{.ma_vt = input.ma_vt});
}

Result<std::vector<VatTuHangHoa>> lay_danh_sach_vat_tu(const AppState& state, const std::string& mst) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto items = db::query_all<VatTuHangHoa>(
      **conn,
      "SELECT id, ma_vt, ten, dvt, tk_kho, pp_gia_von, so_luong_ton, gia_von_ton, active FROM vat_tu_hang_hoa"
      " WHERE mst_cty = ? AND active = 1 ORDER BY ma_vt",
      mst);
  if (!items) return items.err();
  // No writer keeps the stored columns in step with the journal, so the list shows the stock the journal makes.
  auto on_hand = stock_on_hand_by_item(**conn, mst);
  if (!on_hand) return on_hand.err();
  for (VatTuHangHoa& item : *items) {
    const auto found = on_hand->find(item.id);
    // An item with no journal lines is missing from the map and must show zero, not what its
    // stored columns hold.
    const StockBalance balance = found == on_hand->end() ? StockBalance{} : found->second;
    item.so_luong_ton = balance.so_luong;
    item.gia_von_ton = balance.so_tien;
  }
  return items;
}

Result<records::ApiReply<ItemKey>> ke_toan_delete_vat_tu(const AppState& state, const std::string& mst,
                                                         const std::string& ma_vt) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // Matching just active rows makes a second delete change nothing, so it is answered as not
  // found.
  auto st = (*conn)->execute("UPDATE vat_tu_hang_hoa SET active = 0 WHERE mst_cty = ? AND ma_vt = ? AND active = 1",
                             mst, ma_vt);
  if (!st) return st.err();
  // changes() reports the latest write on this connection, so no other statement may come between.
  // Not found travels as a failure reply inside a successful Result; database errors leave through
  // the Result itself.
  if ((*conn)->changes() == 0) return records::ApiReply<ItemKey>::failure(Err::not_found(kItemNotFoundText + ma_vt));
  return records::api_ok_record(ItemKey{.ma_vt = ma_vt});
}

// `active` is not tested, so a softly deleted item still counts as existing.
Result<bool> item_exists(db::Connection& conn, std::string_view mst_cty, std::string_view ma_vt) {
  auto row =
      db::query_one<RowId>(conn, "SELECT id FROM vat_tu_hang_hoa WHERE mst_cty = ? AND ma_vt = ?", mst_cty, ma_vt);
  if (!row) return row.err();
  return row->has_value();
}

Result<int64_t> write_item_name_and_unit(db::Connection& conn, std::string_view mst_cty, std::string_view ma_vt,
                                         std::string_view ten, std::string_view dvt) {
  // RETURNING yields the id for an inserted and an updated row alike, which saves a second lookup.
  // The '156' and 'BQ' values apply just to a new row, as the update sets name and unit alone.
  auto row = db::query_one<RowId>(
      conn,
      "INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten, dvt, tk_kho, pp_gia_von, active) VALUES (?, ?, ?, ?, '156',"
      " 'BQ', 1) ON CONFLICT(mst_cty, ma_vt) DO UPDATE SET ten = excluded.ten, dvt = excluded.dvt RETURNING id",
      mst_cty, ma_vt, ten, dvt);
  if (!row) return row.err();
  if (!*row) return Err::database("Không ghi được vật tư " + std::string(ma_vt));
  return (*row)->id;
}

Status add_item_if_missing(db::Connection& conn, std::string_view mst_cty, std::string_view ma_vt, std::string_view ten,
                           std::string_view dvt) {
  // A conflict is still a success, so the status does not tell the caller whether a row was added.
  // Columns not named here, `active` and `pp_gia_von` among them, take the table's own defaults.
  return conn.execute(
      "INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten, dvt, tk_kho, tk_chi_phi, tk_doanh_thu) VALUES (?, ?, ?, ?,"
      " '156', '632', '5111') ON CONFLICT(mst_cty, ma_vt) DO NOTHING",
      mst_cty, ma_vt, ten, dvt);
}

}  // namespace sokara::books

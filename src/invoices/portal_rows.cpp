/*
 * Writes a batch of portal invoices in one multi-row upsert and gives back their ids in the order
 * of the input. Those ids then key the raw JSON kept in `hoa_don_detail`. Whether an invoice
 * alters the chain has to be asked before its upsert, since afterwards the stored row already
 * carries the new amount and date. All statements are cached on the caller's connection.
 */
#include "invoices/portal_rows.h"

#include <string_view>

namespace sokara::invoices {

namespace {

// The invoice as the portal lists it; an invoice already stored keeps its id, `ky_hieu_mau`, its files, its detail
// and its chain columns, and takes the portal's values for the rest. Updating in place (never delete and insert)
// keeps the search index's triggers and the detail rows right. Several rows go in one statement: the search index
// then writes once per page, not once per invoice.
constexpr std::string_view kUpsertHead =
    "INSERT INTO hoa_don (loai_hd, chieu, ky_hieu_mau, ky_hieu_hd, so_hd, ngay_hd, ma_cqt, mst_nguoi_ban, "
    "ten_nguoi_ban, dia_chi_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua, dia_chi_nguoi_mua, tien_truoc_thue, thue_suat, "
    "tien_thue, tong_tien, dong_tien, ty_gia, hinh_thuc_tt, trang_thai, ket_qua_kiem_tra, ma_hd_goc, raw_json, "
    "file_pdf, file_xml, mst_cty) VALUES ";
// 25 placeholders and two NULLs for the 27 columns of the head: a new invoice starts without
// files, and the last placeholder is `mst_cty`.
constexpr std::string_view kUpsertRow = "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL,NULL,?)";
// SQLite accepts this conflict target only with a unique index on these four columns. RETURNING
// reports updated rows as well as inserted ones, and carries number and serial because SQLite does
// not promise the order of its rows.
constexpr std::string_view kUpsertTail =
    " ON CONFLICT(so_hd, ky_hieu_hd, mst_cty, chieu) DO UPDATE SET ngay_hd = excluded.ngay_hd, "
    "ma_cqt = excluded.ma_cqt, mst_nguoi_ban = excluded.mst_nguoi_ban, ten_nguoi_ban = excluded.ten_nguoi_ban, "
    "dia_chi_nguoi_ban = excluded.dia_chi_nguoi_ban, mst_nguoi_mua = excluded.mst_nguoi_mua, "
    "ten_nguoi_mua = excluded.ten_nguoi_mua, dia_chi_nguoi_mua = excluded.dia_chi_nguoi_mua, "
    "tien_truoc_thue = excluded.tien_truoc_thue, thue_suat = excluded.thue_suat, tien_thue = excluded.tien_thue, "
    "tong_tien = excluded.tong_tien, dong_tien = excluded.dong_tien, ty_gia = excluded.ty_gia, "
    "hinh_thuc_tt = excluded.hinh_thuc_tt, trang_thai = excluded.trang_thai, "
    "ket_qua_kiem_tra = excluded.ket_qua_kiem_tra, ma_hd_goc = excluded.ma_hd_goc, raw_json = excluded.raw_json, "
    "loai_hd = excluded.loai_hd "
    "RETURNING id, so_hd, ky_hieu_hd";
// Must equal the placeholders in `kUpsertRow` and the values bound by `bind_row`; a mismatch
// shifts every row after the first.
constexpr int kUpsertParams = 25;

constexpr std::string_view kRawJsonHead = "INSERT INTO hoa_don_detail (hoa_don_id, raw_json) VALUES ";
// A NULL in the new row keeps the JSON already stored, and `detail_json` is left alone.
constexpr std::string_view kRawJsonTail =
    " ON CONFLICT(hoa_don_id) DO UPDATE SET raw_json = COALESCE(excluded.raw_json, hoa_don_detail.raw_json)";

// The stored row an item will update, if any: whether its place or hash in the chain changes.
constexpr std::string_view kStoredInvoice =
    "SELECT tong_tien, ngay_hd FROM hoa_don WHERE so_hd = ? AND ky_hieu_hd = ? AND mst_cty = ? AND chieu = ?";

// Two rows of "(?,?)" give "(?,?),(?,?)" between head and tail.
std::string statement_text(std::string_view head, std::string_view row, std::size_t rows, std::string_view tail) {
  std::string sql(head);
  for (std::size_t i = 0; i < rows; ++i) {
    if (i) sql += ',';
    sql += row;
  }
  sql += tail;
  return sql;
}

// The statement texts for 1 to kPortalRowsPerStatement rows, built once; each is compiled once per connection.
struct StatementTexts {
  std::vector<std::string> upsert;
  std::vector<std::string> raw_json;
};

const StatementTexts& statement_texts() {
  static const StatementTexts texts = [] {
    StatementTexts t;
    // Starts at 0 only so that the index equals the row count; the text at 0 has no rows and is
    // not valid SQL.
    for (std::size_t rows = 0; rows <= kPortalRowsPerStatement; ++rows) {
      t.upsert.push_back(statement_text(kUpsertHead, kUpsertRow, rows, kUpsertTail));
      t.raw_json.push_back(statement_text(kRawJsonHead, "(?,?)", rows, kRawJsonTail));
    }
    return t;
  }();
  return texts;
}

Status bind_row(db::Statement& stmt, int first, const HoaDonTuGdt& r) {
  int i = first;
  Status st;
  // After the first failure the remaining binds are skipped, so the status returned is that of the
  // value that failed.
  auto bind = [&](const auto& value) {
    if (st) st = stmt.bind(i++, value);
  };
  // The order here is the column order of `kUpsertHead`, without the two file columns.
  bind(r.loai_hd), bind(r.chieu), bind(r.ky_hieu_mau), bind(r.ky_hieu_hd), bind(r.so_hd), bind(r.ngay_hd);
  bind(r.ma_cqt), bind(r.mst_nguoi_ban), bind(r.ten_nguoi_ban), bind(r.dia_chi_nguoi_ban), bind(r.mst_nguoi_mua);
  bind(r.ten_nguoi_mua), bind(r.dia_chi_nguoi_mua), bind(r.tien_truoc_thue), bind(r.thue_suat), bind(r.tien_thue);
  bind(r.tong_tien), bind(r.dong_tien), bind(r.ty_gia), bind(r.hinh_thuc_tt), bind(r.trang_thai);
  bind(r.ket_qua_kiem_tra), bind(r.ma_hd_goc), bind(r.raw_json), bind(r.mst_cty);
  return st;
}

}  // namespace

Result<std::vector<std::optional<int64_t>>> upsert_portal_rows(db::Connection& conn,
                                                               std::span<const HoaDonTuGdt* const> rows) {
  // `rows` must hold 1 to `kPortalRowsPerStatement` invoices, as its size picks the text.
  auto stmt = conn.prepare_cached(statement_texts().upsert[rows.size()]);
  if (!stmt) return stmt.err();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Parameters count from 1: row 0 takes 1 to 25, row 1 takes 26 to 50.
    if (auto st = bind_row(**stmt, static_cast<int>(i) * kUpsertParams + 1, *rows[i]); !st) return st.err();
  }
  std::vector<std::optional<int64_t>> ids(rows.size());
  for (;;) {
    auto more = (*stmt)->step();
    if (!more) {
      (*stmt)->reset();  // a kept statement holds nothing open once it failed
      return more.err();
    }
    if (!*more) break;
    // The views point into the current result row and are valid only until the next step.
    const std::string_view so_hd = (*stmt)->column_text_view(1);
    const std::string_view ky_hieu_hd = (*stmt)->column_text_view(2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // No break, so an invoice listed twice gets its id in both places. Company and direction are
      // not compared, so a batch should hold one of each. An entry nothing matches stays none.
      if (rows[i]->so_hd == so_hd && rows[i]->ky_hieu_hd == ky_hieu_hd) ids[i] = (*stmt)->column_int64(0);
    }
  }
  return ids;
}

Status cache_portal_raw_json(db::Connection& conn, const std::vector<std::pair<int64_t, const std::string*>>& entries) {
  if (entries.empty()) return {};
  auto stmt = conn.prepare_cached(statement_texts().raw_json[entries.size()]);
  if (!stmt) return stmt.err();
  int i = 1;
  for (const auto& [id, raw_json] : entries) {
    if (auto st = (*stmt)->bind(i++, id); !st) return st;
    if (auto st = (*stmt)->bind(i++, *raw_json); !st) return st;
  }
  // The status is kept before the reset, which runs on success and failure alike.
  Status st = (*stmt)->run();
  (*stmt)->reset();
  return st;
}

Result<bool> portal_row_changes_chain(db::Connection& conn, const HoaDonTuGdt& row) {
  auto cached = conn.prepare_cached(kStoredInvoice);
  if (!cached) return cached.err();
  db::Statement& stored = **cached;
  if (auto st = stored.bind_all(row.so_hd, row.ky_hieu_hd, row.mst_cty, row.chieu); !st) return st.err();
  auto found = stored.step();
  // Stays false when nothing is stored yet: a new invoice changes no existing link.
  bool changes = false;
  if (found && *found) {
    // A NULL amount would read as 0, so the type is checked first; NULL against an incoming 0
    // counts as a change.
    const bool same_amount = stored.column_type(0) != db::ColumnType::null && stored.column_double(0) == row.tong_tien;
    // Two absent dates are the same; one absent and one present differ.
    const bool same_date = stored.is_null(1) ? !row.ngay_hd : row.ngay_hd && stored.column_text(1) == *row.ngay_hd;
    changes = !same_amount || !same_date;
  }
  // Reset comes after the columns are read and before the error is returned, so the cached
  // statement is released on both paths.
  stored.reset();
  if (!found) return found.err();
  return changes;
}

}  // namespace sokara::invoices

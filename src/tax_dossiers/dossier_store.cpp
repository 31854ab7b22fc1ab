/*
 * Reads and writes the dossier rows, each function taking its own connection from the pool and
 * running one statement on it. Two write paths treat missing data differently: the upsert from a
 * search list keeps a stored detail, progress or page text when the item brings none, while
 * save_dossier_detail replaces all three with what it is given. Neither touches `file_path`, which
 * belongs to the step that saves the file.
 */
#include "tax_dossiers/dossier_store.h"

#include "core/json_text.h"
#include "db/rows.h"

namespace sokara::tax_dossiers {

namespace {

// ON CONFLICT needs a unique index on exactly (mst_cty, ma_ho_so). NULL marks "nothing new" for
// the two JSON columns and an empty text does so for `raw_html`; the other columns are overwritten
// even by an empty text, so a member missing from the new item blanks the stored value.
constexpr const char* kUpsert = R"(INSERT INTO ho_so_thue_dien_tu (mst_cty, ma_ho_so, ten_tthc, to_khai, ky_tinh_thue,
  loai_to_khai, lan_nop_bo_sung, lan_nop, co_quan_tiep_nhan, ngay_nop, trang_thai, ho_so_dinh_kem, chi_tiet_json,
  tien_trinh_json, raw_html, synced_at)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP)
ON CONFLICT(mst_cty, ma_ho_so) DO UPDATE SET
  ten_tthc=excluded.ten_tthc,
  to_khai=excluded.to_khai,
  ky_tinh_thue=excluded.ky_tinh_thue,
  loai_to_khai=excluded.loai_to_khai,
  lan_nop_bo_sung=excluded.lan_nop_bo_sung,
  lan_nop=excluded.lan_nop,
  co_quan_tiep_nhan=excluded.co_quan_tiep_nhan,
  ngay_nop=excluded.ngay_nop,
  trang_thai=excluded.trang_thai,
  ho_so_dinh_kem=excluded.ho_so_dinh_kem,
  chi_tiet_json=COALESCE(excluded.chi_tiet_json, ho_so_thue_dien_tu.chi_tiet_json),
  tien_trinh_json=COALESCE(excluded.tien_trinh_json, ho_so_thue_dien_tu.tien_trinh_json),
  raw_html=CASE WHEN excluded.raw_html = '' THEN ho_so_thue_dien_tu.raw_html ELSE excluded.raw_html END,
  synced_at=CURRENT_TIMESTAMP)";

// Leaves out `raw_html`, so a listing does not carry the page texts. The id settles the order of
// dossiers with the same `ngay_nop`.
constexpr const char* kList = R"(SELECT id, mst_cty, ma_ho_so, ten_tthc, to_khai, ky_tinh_thue, loai_to_khai,
  lan_nop_bo_sung, lan_nop, co_quan_tiep_nhan, ngay_nop, trang_thai, ho_so_dinh_kem, chi_tiet_json, tien_trinh_json,
  file_path, CAST(synced_at AS TEXT) AS synced_at
FROM ho_so_thue_dien_tu WHERE mst_cty = ? ORDER BY ngay_nop DESC, id DESC)";

// The member's compact JSON text, or none when it is missing, null or the "empty" form that keeps the stored one.
std::optional<std::string> json_column(const Json& item, const char* key, bool empty_object_keeps) {
  if (!item.is_object()) return std::nullopt;
  auto it = item.find(key);
  if (it == item.end() || it->is_null()) return std::nullopt;
  // The flag picks which empty form counts as nothing new. With true, {} gives none and the stored
  // value survives, but [] is written as the text "[]"; with false it is the other way round.
  if (empty_object_keeps ? (it->is_object() && it->empty()) : (it->is_array() && it->empty())) return std::nullopt;
  return write_json(*it);
}

std::string raw_html_of(const Json& item) {
  const std::string* html = json_text_member(item, "raw_html");
  return html ? *html : std::string();
}

}  // namespace

Status upsert_dossier(db::Pool& pool, const std::string& mst, const std::string& ma_ho_so, const Json& item) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The values are bound by position, so their order must follow the column list of kUpsert:
  // fifteen placeholders, fifteen arguments. `synced_at` is set by the statement itself.
  return (*conn)->execute(kUpsert, mst, ma_ho_so, doc_chuoi_json(item, "ten_tthc"), doc_chuoi_json(item, "to_khai"),
                          doc_chuoi_json(item, "ky_tinh_thue"), doc_chuoi_json(item, "loai_to_khai"),
                          doc_chuoi_json(item, "lan_nop_bo_sung"), doc_chuoi_json(item, "lan_nop"),
                          doc_chuoi_json(item, "co_quan_tiep_nhan"), doc_chuoi_json(item, "ngay_nop"),
                          doc_chuoi_json(item, "trang_thai"), doc_chuoi_json(item, "Hồ sơ đính kèm"),
                          json_column(item, "chi_tiet", true), json_column(item, "tien_trinh", false),
                          raw_html_of(item));
}

Status save_dossier_detail(db::Pool& pool, const std::string& mst, const std::string& ma_ho_so,
                           const std::string& chi_tiet_json, const std::string& tien_trinh_json,
                           const std::string& raw_html) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // There is no COALESCE here: an empty argument erases the stored text, so a caller must pass all
  // three values complete.
  return (*conn)->execute(
      "UPDATE ho_so_thue_dien_tu SET chi_tiet_json=?, tien_trinh_json=?, raw_html=?, synced_at=CURRENT_TIMESTAMP "
      "WHERE mst_cty=? AND ma_ho_so=?",
      chi_tiet_json, tien_trinh_json, raw_html, mst, ma_ho_so);
}

Result<std::vector<HoSoThueDienTu>> list_dossiers(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all<HoSoThueDienTu>(**conn, kList, mst);
}

Result<int64_t> count_accepted_vat_returns(db::Pool& pool, const std::string& mst, int quy, int nam) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto stmt = (*conn)->prepare(
      "SELECT COUNT(*) FROM ho_so_thue_dien_tu WHERE mst_cty = ? AND to_khai LIKE '%01/GTGT%'"
      " AND ky_tinh_thue LIKE ? AND ky_tinh_thue LIKE ? AND trang_thai LIKE '%chấp nhận%'");
  if (!stmt) return stmt.err();
  // For quarter 1 of 2024 the patterns are "%Q1%" and "%2024%", so a period text "Q1/2024"
  // matches, and so does one with the year first. They are bound as values, apart from the fixed
  // patterns in the statement.
  if (auto st = stmt->bind_all(mst, "%Q" + std::to_string(quy) + "%", "%" + std::to_string(nam) + "%"); !st) {
    return st.err();
  }
  auto row = stmt->step();
  if (!row) return row.err();
  // COUNT(*) without GROUP BY yields one row even when nothing matches, so the 0 is only a
  // fallback for a step that returns no row.
  return *row ? stmt->column_int64(0) : int64_t{0};
}

}  // namespace sokara::tax_dossiers

// The invoices the tax portal downloads, as its store of a listed page writes them into `hoa_don`: the row built from
// one portal item, the upsert of up to kPortalRowsPerStatement rows in one statement, the raw JSON's cached copy in
// the detail table, and whether a row would move in the hash chain. Each runs on the caller's connection inside the
// caller's transaction; the statements are kept by the connection (db/sqlite.h, prepare_cached).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::invoices {

// The row built from one portal item, in the column order of the download's insert. Texts are empty, not absent,
// when nothing was found; `ngay_hd` and `ket_qua_kiem_tra` may be absent (NULL); `file_pdf` and `file_xml` are always
// NULL and so not carried.
struct HoaDonTuGdt {
  std::string loai_hd;
  std::string chieu;
  std::string ky_hieu_mau;
  std::string ky_hieu_hd;
  std::string so_hd;
  std::optional<std::string> ngay_hd;
  std::string ma_cqt;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::string dia_chi_nguoi_ban;
  std::string mst_nguoi_mua;
  std::string ten_nguoi_mua;
  std::string dia_chi_nguoi_mua;
  double tien_truoc_thue = 0;
  std::string thue_suat;
  double tien_thue = 0;
  double tong_tien = 0;
  std::string dong_tien;
  double ty_gia = 0;
  std::string hinh_thuc_tt;
  std::string trang_thai;
  std::optional<std::string> ket_qua_kiem_tra;
  std::string ma_hd_goc;
  std::string raw_json;
  std::string mst_cty;
};

// The most rows one upsert writes.
inline constexpr std::size_t kPortalRowsPerStatement = 50;

// Upserts `rows` (at most kPortalRowsPerStatement) in one statement. An invoice already stored keeps its id,
// `ky_hieu_mau`, its files, its detail and its chain columns, and takes the portal's values for the rest; updating in
// place keeps the search index's triggers and the detail rows right. Gives the id of each row, none where the
// database gave none back; rows of one key (so_hd, ky_hieu_hd; company and direction are the page's) share the id.
Result<std::vector<std::optional<int64_t>>> upsert_portal_rows(db::Connection& conn,
                                                               std::span<const HoaDonTuGdt* const> rows);

// Puts the raw JSON of written rows (id, text) into the detail table's cache in one statement; an empty list writes
// nothing.
Status cache_portal_raw_json(db::Connection& conn, const std::vector<std::pair<int64_t, const std::string*>>& entries);

// Whether the stored row of `row` (same number, series, company and direction), if any, would move or change in the
// chain: its amount or its date differs.
Result<bool> portal_row_changes_chain(db::Connection& conn, const HoaDonTuGdt& row);

}  // namespace sokara::invoices

#include "tax_portal/invoice_store.h"

#include <fmt/format.h>

#include <vector>

#include "audit/invoice_chain.h"
#include "core/log.h"
#include "core/utf8.h"
#include "tax_portal/invoice_mapping.h"

namespace sokara::tax_portal {

namespace {

// The invoice as the portal lists it; an invoice already stored keeps its id, `ky_hieu_mau`, its files, its detail
// and its chain columns, and takes the portal's values for the rest. Updating in place (never delete and insert)
// keeps the search index's triggers and the detail rows right.
constexpr std::string_view kUpsertInvoice =
    "INSERT INTO hoa_don (loai_hd, chieu, ky_hieu_mau, ky_hieu_hd, so_hd, ngay_hd, ma_cqt, mst_nguoi_ban, "
    "ten_nguoi_ban, dia_chi_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua, dia_chi_nguoi_mua, tien_truoc_thue, thue_suat, "
    "tien_thue, tong_tien, dong_tien, ty_gia, hinh_thuc_tt, trang_thai, ket_qua_kiem_tra, ma_hd_goc, raw_json, "
    "file_pdf, file_xml, mst_cty) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, "
    "?24, NULL, NULL, ?25) "
    "ON CONFLICT(so_hd, ky_hieu_hd, mst_cty, chieu) DO UPDATE SET ngay_hd = excluded.ngay_hd, "
    "ma_cqt = excluded.ma_cqt, mst_nguoi_ban = excluded.mst_nguoi_ban, ten_nguoi_ban = excluded.ten_nguoi_ban, "
    "dia_chi_nguoi_ban = excluded.dia_chi_nguoi_ban, mst_nguoi_mua = excluded.mst_nguoi_mua, "
    "ten_nguoi_mua = excluded.ten_nguoi_mua, dia_chi_nguoi_mua = excluded.dia_chi_nguoi_mua, "
    "tien_truoc_thue = excluded.tien_truoc_thue, thue_suat = excluded.thue_suat, tien_thue = excluded.tien_thue, "
    "tong_tien = excluded.tong_tien, dong_tien = excluded.dong_tien, ty_gia = excluded.ty_gia, "
    "hinh_thuc_tt = excluded.hinh_thuc_tt, trang_thai = excluded.trang_thai, "
    "ket_qua_kiem_tra = excluded.ket_qua_kiem_tra, ma_hd_goc = excluded.ma_hd_goc, raw_json = excluded.raw_json, "
    "loai_hd = excluded.loai_hd "
    "RETURNING id";

// The stored row an item will update, if any: whether its place or hash in the chain changes.
constexpr std::string_view kStoredInvoice =
    "SELECT tong_tien, ngay_hd FROM hoa_don WHERE so_hd = ? AND ky_hieu_hd = ? AND mst_cty = ? AND chieu = ?";

constexpr std::string_view kUpsertRawJson =
    "INSERT INTO hoa_don_detail (hoa_don_id, raw_json) VALUES (?, ?) "
    "ON CONFLICT(hoa_don_id) DO UPDATE SET raw_json = COALESCE(excluded.raw_json, hoa_don_detail.raw_json)";

struct Statements {
  db::Statement upsert;
  db::Statement stored;
  db::Statement raw_json;
};

Result<Statements> prepare(db::Connection& conn) {
  auto upsert = conn.prepare(kUpsertInvoice);
  if (!upsert) return Err{upsert.error()};
  auto stored = conn.prepare(kStoredInvoice);
  if (!stored) return Err{stored.error()};
  auto raw_json = conn.prepare(kUpsertRawJson);
  if (!raw_json) return Err{raw_json.error()};
  return Statements{std::move(*upsert), std::move(*stored), std::move(*raw_json)};
}

// Whether the stored row of `row` would move or change in the chain: its amount or its date differs.
Result<bool> changes_chain(db::Statement& stored, const HoaDonTuGdt& row) {
  if (auto st = stored.bind_all(row.so_hd, row.ky_hieu_hd, row.mst_cty, row.chieu); !st) return Err{st.error()};
  auto found = stored.step();
  bool changes = false;
  if (found && *found) {
    const bool same_amount = stored.column_type(0) != db::ColumnType::null && stored.column_double(0) == row.tong_tien;
    const bool same_date = stored.is_null(1) ? !row.ngay_hd : row.ngay_hd && stored.column_text(1) == *row.ngay_hd;
    changes = !same_amount || !same_date;
  }
  stored.reset();
  if (!found) return Err{found.error()};
  return changes;
}

Result<int64_t> upsert(db::Statement& stmt, const HoaDonTuGdt& row) {
  auto bound = stmt.bind_all(row.loai_hd, row.chieu, row.ky_hieu_mau, row.ky_hieu_hd, row.so_hd, row.ngay_hd,
                             row.ma_cqt, row.mst_nguoi_ban, row.ten_nguoi_ban, row.dia_chi_nguoi_ban,
                             row.mst_nguoi_mua, row.ten_nguoi_mua, row.dia_chi_nguoi_mua, row.tien_truoc_thue,
                             row.thue_suat, row.tien_thue, row.tong_tien, row.dong_tien, row.ty_gia, row.hinh_thuc_tt,
                             row.trang_thai, row.ket_qua_kiem_tra, row.ma_hd_goc, row.raw_json, row.mst_cty);
  if (!bound) return Err{bound.error()};
  auto stepped = stmt.step();
  const int64_t id = stepped && *stepped ? stmt.column_int64(0) : 0;
  stmt.reset();
  if (!stepped) return Err{stepped.error()};
  if (!*stepped) return Err{"Không nhận được mã hóa đơn vừa ghi"};
  return id;
}

}  // namespace

Result<PageWrite> luu_trang_hoa_don(db::Pool& pool, std::string_view mst, std::string_view chieu, const Json& items) {
  PageWrite out;
  if (!items.is_array() || items.empty()) return out;
  auto conn = pool.acquire();
  if (!conn) return Err{conn.error()};
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return Err{tx.error()};
  auto stmts = prepare(**conn);
  if (!stmts) return Err{stmts.error()};

  // A failed statement takes back only itself, unless SQLite had to end the whole transaction: then nothing of the
  // page is stored and the page fails.
  auto page_lost = [&] { return (*conn)->autocommit(); };
  std::vector<int64_t> moved;
  for (const Json& item : items) {
    HoaDonTuGdt row = hoa_don_tu_json_gdt(item, mst, chieu);
    auto chain_changes = changes_chain(stmts->stored, row);
    auto id = chain_changes ? upsert(stmts->upsert, row) : Result<int64_t>(Err{chain_changes.error()});
    if (!id) {
      if (page_lost()) return Err{id.error()};
      ++out.skipped;
      out.last_error = id.error();
      log_line("GDT", fmt::format("Bỏ qua hóa đơn số '{}' ký hiệu '{}': {}", clip_utf8(row.so_hd, 64),
                                  clip_utf8(row.ky_hieu_hd, 64), id.error()));
      continue;
    }
    if (*chain_changes) moved.push_back(*id);
    if (!trim_unicode_space(row.raw_json).empty()) {
      // The cached copy is a convenience: the row itself already holds the raw JSON.
      if (auto st = stmts->raw_json.bind_all(*id, row.raw_json); st) (void)stmts->raw_json.run();
      stmts->raw_json.reset();
      if (page_lost()) return Err{(*conn)->last_error()};
    }
    ++out.imported;
  }
  if (auto st = audit::reseal_invoice_chain(**conn, mst, moved); !st) return Err{st.error()};
  if (auto st = tx->commit(); !st) return Err{st.error()};
  return out;
}

}  // namespace sokara::tax_portal

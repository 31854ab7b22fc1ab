/*
 * Stores the detail and XML path of an invoice and finds those still without a detail. Counting
 * and picking the next one share one selection, so they agree on what is missing. Storing a detail
 * that is not blank takes the invoice out of that selection.
 */
#include "invoices/portal_detail.h"

namespace sokara::invoices {

namespace {

// The selection of the invoices lacking a detail, newest first (bound: the tax code, the first date).
constexpr std::string_view kMissingDetail =
    "SELECT h.id FROM hoa_don h LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id "
    "WHERE h.mst_cty = ? AND h.ngay_hd IS NOT NULL AND h.ngay_hd >= ? "
    "AND (d.detail_json IS NULL OR TRIM(d.detail_json) = '') AND (h.detail_json IS NULL OR TRIM(h.detail_json) = '') "
    "ORDER BY h.ngay_hd DESC, h.id DESC LIMIT ?";

}  // namespace

Status luu_chi_tiet_hoa_don(db::Pool& pool, int64_t id, std::string_view detail_json) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The conflict branch sets only the detail and its time, so the row's other columns, such as
  // `raw_json`, survive. If the second statement fails this row stays written, and calling again
  // simply overwrites it.
  if (auto st = (*conn)->execute(
          "INSERT INTO hoa_don_detail (hoa_don_id, detail_json, detail_fetched_at) VALUES (?, ?, CURRENT_TIMESTAMP) "
          "ON CONFLICT(hoa_don_id) DO UPDATE SET detail_json = excluded.detail_json, "
          "detail_fetched_at = CURRENT_TIMESTAMP",
          id, detail_json);
      !st) {
    return st;
  }
  return (*conn)->execute("UPDATE hoa_don SET detail_json = ?, detail_fetched_at = CURRENT_TIMESTAMP WHERE id = ?",
                          detail_json, id);
}

Status set_invoice_xml_file(db::Pool& pool, int64_t id, const std::string& path) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return (*conn)->execute("UPDATE hoa_don SET file_xml = ? WHERE id = ?", path, id);
}

Result<int64_t> count_missing_detail(db::Pool& pool, std::string_view mst, const std::string& since, int64_t cap) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The cap is the LIMIT inside the subquery: with 250 invoices lacking a detail and a cap of 100
  // the count is 100.
  static const std::string sql = "SELECT COUNT(*) FROM (" + std::string(kMissingDetail) + ")";
  auto stmt = (*conn)->prepare(sql);
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst, since, cap); !st) return st.err();
  auto row = stmt->step();
  if (!row) return row.err();
  return *row ? stmt->column_int64(0) : int64_t{0};
}

Result<std::optional<int64_t>> next_missing_detail(db::Pool& pool, std::string_view mst, const std::string& since,
                                                   int64_t first, const std::set<int64_t>& tried) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto stmt = (*conn)->prepare(kMissingDetail);
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst, since, first); !st) return st.err();
  // The LIMIT applies before `tried` is looked at. With `first` 3 and the selection 9, 8, 7, a
  // `tried` of {9, 8} gives 7; {9, 8, 7} gives none, even if invoice 6 lacks a detail too.
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) return std::optional<int64_t>();
    const int64_t id = stmt->column_int64(0);
    if (!tried.contains(id)) return std::optional<int64_t>(id);
  }
}

}  // namespace sokara::invoices

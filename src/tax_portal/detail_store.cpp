/*
 * Saves one invoice's detail JSON over a single pooled connection: the detail table first, keyed
 * by invoice id, then the copy on the invoice row.
 */
#include "tax_portal/detail_store.h"

namespace sokara::tax_portal {

Status luu_chi_tiet_hoa_don(db::Pool& pool, int64_t id, std::string_view detail_json) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  if (auto st = (*conn)->execute(
          "INSERT INTO hoa_don_detail (hoa_don_id, detail_json, detail_fetched_at) VALUES (?, ?, CURRENT_TIMESTAMP) "
          "ON CONFLICT(hoa_don_id) DO UPDATE SET detail_json = excluded.detail_json, "
          "detail_fetched_at = CURRENT_TIMESTAMP",
          id, detail_json);
      !st) {
    // Stopping here keeps the invoice row's copy unchanged when the detail row was refused.
    return st;
  }
  return (*conn)->execute("UPDATE hoa_don SET detail_json = ?, detail_fetched_at = CURRENT_TIMESTAMP WHERE id = ?",
                          detail_json, id);
}

}  // namespace sokara::tax_portal

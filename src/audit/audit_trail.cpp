/*
 * Signs, stores and lists audit rows. append_audit_log computes the signature and then inserts the
 * row through a pooled connection, while list_audit_logs bounds the row count with
 * audit_list_limit and picks one of two queries. Both hand database errors back to the caller
 * without logging them, and nothing is kept between calls outside the table.
 */
#include "audit/audit_trail.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/digest.h"
#include "db/rows.h"

namespace sokara::audit {

namespace {

// The eight placeholders are bound by position, so their order must match the arguments in
// append_audit_log. The literal 0 is what makes the upload worker select the new row.
constexpr std::string_view kInsertAuditLog =
    "INSERT INTO audit_logs (mst_cty, hanh_dong, bang_du_lieu, ban_ghi_id, du_lieu_cu, du_lieu_moi, nguoi_thuc_hien, "
    "chu_ky_bao_mat, synced_to_cloud) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)";

constexpr std::string_view kListOfCompany =
    "SELECT id, mst_cty, hanh_dong, bang_du_lieu, ban_ghi_id, du_lieu_cu, du_lieu_moi, nguoi_thuc_hien, dia_chi_ip, "
    "chu_ky_bao_mat, synced_to_cloud, created_at FROM audit_logs WHERE mst_cty = ? ORDER BY id DESC LIMIT ?";

constexpr std::string_view kListOfAll =
    "SELECT id, mst_cty, hanh_dong, bang_du_lieu, ban_ghi_id, du_lieu_cu, du_lieu_moi, nguoi_thuc_hien, dia_chi_ip, "
    "chu_ky_bao_mat, synced_to_cloud, created_at FROM audit_logs ORDER BY id DESC LIMIT ?";

constexpr int64_t kDefaultListLimit = 100;
constexpr int64_t kMaxListLimit = 1000;

}  // namespace

std::string audit_signature(std::string_view mst_cty, std::string_view hanh_dong, std::string_view bang_du_lieu,
                            std::string_view ban_ghi_id, const std::optional<std::string>& du_lieu_cu,
                            const std::optional<std::string>& du_lieu_moi) {
  // For example "1", "SUA", "hoa_don", "7", no old data and new data "x" hash the text
  // "SOKARA-AUDIT|1|SUA|hoa_don|7||x". An absent value and an empty one therefore sign alike,
  // though they are stored differently.
  const std::string text = fmt::format("{}|{}|{}|{}|{}|{}|{}", kAuditSignatureLabel, mst_cty, hanh_dong, bang_du_lieu,
                                       ban_ghi_id, du_lieu_cu.value_or(""), du_lieu_moi.value_or(""));
  return sha256_hex(text);
}

Result<int64_t> append_audit_log(db::Pool& pool, const AuditLogParams& entry) {
  const std::string signature = audit_signature(entry.mst_cty, entry.hanh_dong, entry.bang_du_lieu, entry.ban_ghi_id,
                                                entry.du_lieu_cu, entry.du_lieu_moi);
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  if (auto st = (*conn)->execute(kInsertAuditLog, entry.mst_cty, entry.hanh_dong, entry.bang_du_lieu, entry.ban_ghi_id,
                                 entry.du_lieu_cu, entry.du_lieu_moi, entry.nguoi_thuc_hien, signature);
      !st) {
    return st.err();
  }
  // The connection is ours alone until it goes back, so this is the id of the statement above.
  return (*conn)->last_insert_rowid();
}

int64_t audit_list_limit(std::optional<int64_t> requested) {
  if (!requested) return kDefaultListLimit;
  // 0 and -5 become 1, and 5000 becomes 1000. The lower bound matters because SQLite reads a
  // negative LIMIT as no limit.
  return std::clamp<int64_t>(*requested, 1, kMaxListLimit);
}

Result<std::vector<AuditLog>> list_audit_logs(db::Pool& pool, const std::optional<std::string>& mst_cty,
                                              std::optional<int64_t> limit) {
  const int64_t rows = audit_list_limit(limit);
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  if (mst_cty) return db::query_all<AuditLog>(**conn, kListOfCompany, *mst_cty, rows);
  return db::query_all<AuditLog>(**conn, kListOfAll, rows);
}

}  // namespace sokara::audit

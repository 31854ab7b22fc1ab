// The append-only audit trail: signed rows appended to audit_logs (the database's triggers refuse any later change of
// their content or their deletion) and the newest-first list of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/records.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::audit {

// Mixed into every audit signature and used nowhere else. Receivers check signatures with this same text, so it is
// the same in every installation and every version: never change it.
inline constexpr std::string_view kAuditSignatureLabel = "SOKARA-AUDIT";

// SHA-256, as 64 lower-case hex digits, of the label, mst_cty, hanh_dong, bang_du_lieu, ban_ghi_id, du_lieu_cu and
// du_lieu_moi joined by "|" (none as the empty text; nothing escaped or trimmed). nguoi_thuc_hien is not signed.
std::string audit_signature(std::string_view mst_cty, std::string_view hanh_dong, std::string_view bang_du_lieu,
                            std::string_view ban_ghi_id, const std::optional<std::string>& du_lieu_cu,
                            const std::optional<std::string>& du_lieu_moi);

// Appends one signed row with `entry`'s values (texts unchanged, none as NULL), synced_to_cloud 0 and the database's
// created_at, in one statement outside any transaction. Gives the new row's id, or the database error unchanged.
Result<int64_t> append_audit_log(db::Pool& pool, const AuditLogParams& entry);

// How many rows one list may hold: none gives 100, anything else is clamped to 1..1000.
int64_t audit_list_limit(std::optional<int64_t> requested);

// The newest rows first (by id): those of company `mst_cty` when given (used as it is; "" selects the rows of no
// company), else those of every company; at most audit_list_limit(limit) of them.
Result<std::vector<AuditLog>> list_audit_logs(db::Pool& pool, const std::optional<std::string>& mst_cty,
                                              std::optional<int64_t> limit);

}  // namespace sokara::audit

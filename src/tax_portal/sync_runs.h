// The download runs behind the four sync commands: the full run (sales then purchases over a given window, recorded
// in the sync state and history), the background run (only after a first full run, over the window since the last
// one, with a lost session or an unreadable password answered as "skipped"), and one direction with the portal's
// filters. A run that succeeded without a redirect starts the invoice-detail backfill. A run that stored only part of
// what the portal listed (a refused row, fewer invoices than the portal's count, the page limit) answers "partial"
// with its counts and is recorded so that the next background run asks for its window again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/local_time.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"
#include "records/fields.h"
#include "tax_portal/portal_env.h"
#include "tax_portal/records.h"

namespace sokara::tax_portal {

// The advice of a background run whose portal login has expired.
inline constexpr const char* kPhienGdtHetHan = "Phiên GDT hết hạn. Bấm Đồng bộ để đăng nhập lại.";

// Every run first checks its window (sync_window.h) and refuses one it does not take before anything happens.
//
// dong_bo_gdt_lan_dau and dong_bo_gdt_toan_bo: {ban_ra, imported, mua_vao, status "success", sync_kind "full"} (with
// status "partial": also fetched, skipped and total, what the portal listed), a
// redirecting direction's reply as it is, or the error text (recorded as a failed run once the run was marked).
Result<records::ApiReply<SyncRunResult>> dong_bo_gdt_day_du(const PortalEnv& env,
                                                            const std::shared_ptr<AppState>& state,
                                                            std::string_view mst, std::string_view tu_ngay,
                                                            std::string_view den_ngay);

// dong_bo_gdt_ngam: {ban_ra, den_ngay, imported, mua_vao, session_expired, status, sync_kind "incremental",
// tu_ngay} (partial as above; with a `message` that says so when the window since the last run was longer than a
// download takes and starts at the longest one instead), a "skipped" result (no first run, unreadable password,
// expired login), a redirecting direction's reply as it is, or the error text.
Result<records::ApiReply<SyncRunResult>> dong_bo_gdt_nen(const PortalEnv& env, const std::shared_ptr<AppState>& state,
                                                         std::string_view mst, const LocalClock& clock = local_now);

// dong_bo_gdt: the direction's reply, or its error text; nothing recorded.
Result<records::ApiReply<PortalSyncResult>> sync_one_direction(
    const PortalEnv& env, const std::shared_ptr<AppState>& state, std::string_view mst, std::string_view chieu,
    std::string_view tu_ngay, std::string_view den_ngay, std::optional<int32_t> tthai, std::optional<int32_t> ttxly);

}  // namespace sokara::tax_portal

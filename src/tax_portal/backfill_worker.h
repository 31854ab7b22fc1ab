// One run of the invoice-detail backfill for one company: one login, then the detail of each recent invoice still
// without one (queued ids first), fetched one at a time with a pause between, stored, and reported in the shared
// record with a progress event after every change; a fresh login after a lost session, a rate limit or five
// failures in a row. The run always ends with `running` false, whatever fails.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "db/app_state.h"
#include "tax_portal/portal_env.h"

namespace sokara::tax_portal {

// The pause after every invoice that reached the portal, and the one before a fresh login.
inline constexpr std::chrono::milliseconds kBackfillPause{500};
inline constexpr std::chrono::milliseconds kBackfillReloginPause{5000};
// Rows looked at per selection, the most invoices one run takes, and the failed calls in a row that force a login.
inline constexpr int kBackfillSelection = 40;
inline constexpr unsigned kBackfillMaxTaken = 500;
inline constexpr unsigned kBackfillFailuresBeforeRelogin = 5;

// The advice when the portal session cannot be opened again.
inline constexpr const char* kBackfillSessionExpired =
    "Phiên GDT hết hạn. Bấm Đồng bộ để đăng nhập lại, rồi tiếp tục tải chi tiết.";

// Runs the backfill for `mst`; the caller has set `running` for it. Returns when the run has ended.
void backfill_worker(PortalEnv env, std::shared_ptr<AppState> state, std::string mst);

}  // namespace sokara::tax_portal

// One direction of the invoice download: under the portal lock, a sidecar of its own logs in with the company's
// sealed credentials, follows a redirect to another tax code, pages through the portal's list with its cursor
// (retrying rate limits, pausing between pages) and stores every page as it arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"
#include "tax_portal/portal_env.h"

namespace sokara::tax_portal {

// The portal's page size and the most pages one run asks for.
inline constexpr int kPageSize = 50;
inline constexpr int kMaxPages = 500;

// One direction's download.
struct OneDirectionSync {
  std::string mst;       // the company's tax code, used unchanged
  std::string chieu;     // "ban_ra" or "mua_vao"
  std::string tu_ngay;   // the window, "YYYY-MM-DD"
  std::string den_ngay;
  std::optional<int32_t> tthai;  // portal filters, sent only within 1..6 and 0..8
  std::optional<int32_t> ttxly;
  bool allow_browser = true;
};

// Runs one download. Success: data {"fetched","imported","status":"success","total"} (total null when no page gave
// one), with "skipped" and "status" "partial" when some rows could not be written; or, after a redirect, the
// redirect object (status "redirected") and nothing downloaded. Fails with a text: an invalid direction (before
// anything runs), the password, the sidecar, the login, a page refused ("Lỗi tải dữ liệu GDT: …"), the inactivity
// limit, a page that could not be stored, or every downloaded invoice refused by the store.
Result<records::ApiResponse> gdt_sync_invoices(const PortalEnv& env, const AppState& state,
                                               const OneDirectionSync& request);

}  // namespace sokara::tax_portal

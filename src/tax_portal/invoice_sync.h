// One direction of the invoice download: a sidecar of its own logs in with the company's
// sealed credentials, follows a redirect to another tax code, pages through the portal's list with its cursor
// (retrying rate limits, pausing between pages) and stores every page as it arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "db/app_state.h"
#include "tax_portal/portal_env.h"
#include "tax_portal/records.h"

namespace sokara::tax_portal {

// The portal's page size and the most pages one run asks for.
inline constexpr int kPageSize = 50;
inline constexpr int kMaxPages = 500;

// One direction's download.
struct DirectionRequest {
  std::string mst;      // the company's tax code, used unchanged
  std::string chieu;    // "ban_ra" or "mua_vao"
  std::string tu_ngay;  // the window, "YYYY-MM-DD"
  std::string den_ngay;
  std::optional<int32_t> tthai;  // portal filters, sent only within 1..6 and 0..8
  std::optional<int32_t> ttxly;
  bool allow_browser = true;
};

// What one direction's download did.
struct DirectionResult {
  int64_t fetched = 0;            // list items received
  int64_t imported = 0;           // rows inserted or updated
  int64_t skipped = 0;            // items whose row the store refused
  std::optional<int64_t> total;   // the portal's own count for the window, when a page gave one
  bool page_cap_reached = false;  // stopped after kMaxPages while the portal listed more
  int64_t reversed = 0;           // bookings of cancelled or replaced invoices reversed (invoice_store.h)
  int64_t restored = 0;           // bookings of invoices standing again booked again
  std::vector<std::string> reversal_notes;
  // The login went to another tax code: the redirect as xu_ly_mst_chuyen_huong reported it; nothing downloaded.
  std::optional<Json> redirect;

  // Whether every invoice the portal listed is stored: nothing refused, the portal's count reached, no page left.
  bool complete() const { return skipped == 0 && !page_cap_reached && (!total || fetched >= *total); }
};

// The direction's reply data: the redirect as reported, or the counts with status "success", or "partial" and
// "skipped" when the download did not store every invoice the portal listed, with `reversed` and `reversal_note`
// (reversal_note) when bookings were reversed. Fails only when a redirect lacks its status or count.
Result<PortalSyncResult> direction_reply(const DirectionResult& result);

// What a run that reversed `reversed` bookings and booked `restored` again tells the user: "Đã đảo {n} chứng từ, phiếu
// kho đã ghi sổ của hóa đơn bị hủy hoặc bị thay thế trên cổng thuế" (when it reversed some), "Đã ghi lại {m} chứng từ,
// phiếu kho của hóa đơn có hiệu lực trở lại trên cổng thuế" (when it booked some again), then each note (the first
// books::kShownNotes, then "và {k} ghi chú khác"), joined by "; "; none when there is nothing to say.
std::optional<std::string> reversal_note(int64_t reversed, int64_t restored, const std::vector<std::string>& notes);

// Runs one download, holding the portal lock for each exchange with the sidecar (the login, each page) and
// releasing it between them. Ends as soon as `env.stop` is raised: during a read, a pause or the wait for the lock
// (ErrorKind::Cancelled, the flag's reason; what was stored stays). Gives the counts, or the redirect (nothing
// downloaded). Fails with a text: an invalid
// direction (before anything runs), the password, the sidecar, the login, a page refused ("Lỗi tải dữ liệu GDT:
// …"), the inactivity limit, a page that could not be stored, or every downloaded invoice refused by the store.
Result<DirectionResult> gdt_sync_invoices(const PortalEnv& env, const AppState& state, const DirectionRequest& request);

}  // namespace sokara::tax_portal

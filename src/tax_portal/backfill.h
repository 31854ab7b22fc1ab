// The invoice-detail backfill as the rest of the system sees it: the shared progress record in AppState, its JSON
// form and progress event, the count of recent invoices still without detail, starting a run (one at a time, as a
// background task) or refreshing the running one, asking it to stop, putting an opened invoice first, and the
// bodies of the three backfill commands.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/events.h"
#include "core/json.h"
#include "core/local_time.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/fields.h"
#include "tax_portal/portal_env.h"
#include "tax_portal/records.h"

namespace sokara::tax_portal {

// The backfill's progress. At rest: not running, no company, all counters 0, no last error, an empty priority queue,
// the stop flag clear; after a run it keeps that run's company, counters and last error.
struct BackfillStatus {
  bool running = false;
  std::optional<std::string> mst;  // tax code of the company of the current or last run
  int64_t fetched = 0;
  int64_t total = 0;
  int64_t failed = 0;
  std::optional<std::string> last_error;
  std::deque<int64_t> priority_queue;  // invoice ids to fetch first, front first
  bool stop_requested = false;
};

// The process's one backfill record, kept in the AppState; hold its `mu` for every read or write of its `value`.
Guarded<BackfillStatus>& backfill_record(const AppState& state);

// The event that reports every change of the backfill's counters, error, company or running flag.
inline constexpr const char* kBackfillProgressEvent = "detail-backfill-progress";

// How far back the backfill looks, and the most invoices one count (and so one run's target) reaches.
inline constexpr int kBackfillWindowDays = 93;
inline constexpr int64_t kBackfillCountCap = 500;

// The local date kBackfillWindowDays before today, "YYYY-MM-DD".
std::string backfill_since_date(const LocalClock& clock = local_now);

// The company's invoices of the window (looking back from `clock`'s today) still without detail, at most
// kBackfillCountCap; the database's text on failure.
Result<int64_t> dem_hoa_don_thieu_chi_tiet(db::Pool& pool, std::string_view mst, const LocalClock& clock = local_now);

// The record as replies carry it (without `missing_in_db`); pending never below 0.
BackfillStatusReply backfill_status_reply(const BackfillStatus& status);
// The same as JSON: {"failed","fetched","last_error","mst","pending","priority_len","running","total"}.
Json backfill_status_json(const BackfillStatus& status);

// Sends the progress event with the record; a listener's failure is dropped. Call it with the record's lock held.
void emit_backfill_progress(EventBus& events, const BackfillStatus& status);

// Starts a run for company `mst` when invoices lack detail: none is started while any run is active (a run of the
// same company only has its target refreshed); the run goes to env.tasks and nobody waits for it. A failed count
// is logged and changes nothing.
void bat_dau_backfill(const PortalEnv& env, const std::shared_ptr<AppState>& state, std::string_view mst);

// Asks the running backfill to stop at its next invoice; returns the record as replies carry it.
BackfillStatusReply dung_backfill(const AppState& state);

// When a run for company `mst` is active: puts invoice `id` at the front of its queue (unless queued already), sends
// the progress event and answers true; otherwise changes nothing and answers false.
bool prioritize_invoice(EventBus& events, const AppState& state, std::string_view mst, int64_t id);

// Whether a run for company `mst` is active.
bool backfill_running_for(const AppState& state, std::string_view mst);

// The bodies of lay_trang_thai_backfill_chi_tiet, dung_backfill_chi_tiet and bat_dau_backfill_chi_tiet.
records::ApiReply<BackfillStatusReply> lay_trang_thai_backfill_chi_tiet(const AppState& state,
                                                                        const std::optional<std::string>& mst);
records::ApiReply<BackfillStatusReply> dung_backfill_chi_tiet(const AppState& state);
records::ApiReply<BackfillStatusReply> bat_dau_backfill_chi_tiet(const PortalEnv& env,
                                                                 const std::shared_ptr<AppState>& state,
                                                                 std::string_view mst);

}  // namespace sokara::tax_portal

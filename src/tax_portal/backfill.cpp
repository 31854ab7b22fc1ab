/*
 * Starts, watches, steers and stops the invoice-detail backfill through one progress record shared
 * with the worker. A start counts the missing invoices, claims the record under its lock and then
 * submits backfill_worker, which moves the counters from there. Stopping and queueing only leave a
 * request in the record, which the worker picks up between invoices. Database counts are made
 * before the lock is taken, because the worker needs that lock for every invoice.
 */
#include "tax_portal/backfill.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "core/log.h"
#include "core/utf8.h"
#include "invoices/portal_detail.h"
#include "tax_portal/backfill_worker.h"

namespace sokara::tax_portal {

Guarded<BackfillStatus>& backfill_record(const AppState& state) {
  return state.subsystems->get<Guarded<BackfillStatus>>();
}

std::string backfill_since_date(const LocalClock& clock) {
  // Cutting the time to whole days first makes the result depend on the date alone: at any hour of
  // 2024-04-10 the window starts on 2024-01-08.
  const auto today = std::chrono::floor<std::chrono::days>(clock());
  return format_local_date(LocalTime(today - std::chrono::days(kBackfillWindowDays)));
}

Result<int64_t> dem_hoa_don_thieu_chi_tiet(db::Pool& pool, std::string_view mst, const LocalClock& clock) {
  return invoices::count_missing_detail(pool, mst, backfill_since_date(clock), kBackfillCountCap);
}

BackfillStatusReply backfill_status_reply(const BackfillStatus& status) {
  BackfillStatusReply out;
  out.failed = status.failed;
  out.fetched = status.fetched;
  out.last_error = status.last_error;
  out.mst = status.mst;
  // Failed invoices count as dealt with: total 10, fetched 6 and failed 1 leave 3 pending. The
  // floor covers counters that run past the target, as total 4 with fetched 3 and failed 2.
  out.pending = std::max<int64_t>(0, status.total - (status.fetched + status.failed));
  out.priority_len = static_cast<int64_t>(status.priority_queue.size());
  out.running = status.running;
  out.total = status.total;
  return out;
}

Json backfill_status_json(const BackfillStatus& status) {
  // Built from the same reply record as the commands' answers, so events and replies carry the
  // same figures.
  return Json(records::to_record_json(backfill_status_reply(status)));
}

void emit_backfill_progress(EventBus& events, const BackfillStatus& status) {
  // Nothing derived from std::exception may escape here: bat_dau_backfill emits after setting
  // running but before submitting the worker, so a throw would leave the record marked running
  // with no run to clear it.
  try {
    events.emit(kBackfillProgressEvent, backfill_status_json(status));
  } catch (const std::exception&) {
    // An event that cannot be sent is dropped; the record stays right.
  }
}

void bat_dau_backfill(const PortalEnv& env, const std::shared_ptr<AppState>& state, std::string_view mst) {
  auto missing = dem_hoa_don_thieu_chi_tiet(*state->db, mst, env.clock);
  if (!missing) {
    log_line("detail-backfill", "count failed: " + missing.error());
    return;
  }
  if (*missing <= 0) return;
  {
    Guarded<BackfillStatus>& record = backfill_record(*state);
    std::lock_guard lock(record.mu);
    BackfillStatus& s = record.value;
    if (s.running) {
      // Only the same company's run gets a new target. With 10 fetched, 2 failed and 30 still
      // missing, total becomes 42, which makes pending 30 again. A run for another company is left
      // alone and this request is not queued.
      if (s.mst && *s.mst == mst) {
        s.total = s.fetched + *missing + s.failed;
        emit_backfill_progress(env.events, s);
      }
      return;
    }
    // Checked before the record is changed, since without a task queue no worker would ever set
    // running back to false.
    if (!env.tasks) {
      log_line("detail-backfill", "không có hàng đợi tác vụ nền để chạy tải chi tiết");
      return;
    }
    // The claim is complete before the lock is released, so a second start sees running and backs
    // off. Clearing stop_requested matters because a stop asked for while idle, or left by a run
    // that ended in error, would end the new run at its first check.
    s.stop_requested = false;
    s.running = true;
    s.mst = std::string(mst);
    s.fetched = 0;
    s.failed = 0;
    s.total = *missing;
    s.last_error.reset();
    emit_backfill_progress(env.events, s);
  }
  // The worker outlives the call that started it: the call's stop flag is not its own.
  PortalEnv worker_env = env;
  if (worker_env.stop) {
    worker_env.stop.reset();
    worker_env.sidecar.stop.reset();
    worker_env.sleep = sleep_for;
  }
  env.tasks->submit([worker_env, state, mst = std::string(mst)] { backfill_worker(worker_env, state, mst); });
}

BackfillStatusReply dung_backfill(const AppState& state) {
  Guarded<BackfillStatus>& record = backfill_record(state);
  std::lock_guard lock(record.mu);
  // Only a request: running stays true in the returned record until the worker reaches its next
  // check and ends the run itself.
  record.value.stop_requested = true;
  return backfill_status_reply(record.value);
}

bool prioritize_invoice(EventBus& events, const AppState& state, std::string_view mst, int64_t id) {
  Guarded<BackfillStatus>& record = backfill_record(state);
  std::lock_guard lock(record.mu);
  BackfillStatus& s = record.value;
  if (!s.running || !s.mst || *s.mst != mst) return false;
  // The worker takes from the front, so the latest opened invoice goes first: queue 7, 9 becomes
  // 4, 7, 9 after id 4. An id already queued keeps its place, yet the event is still sent and the
  // answer is still true.
  if (std::find(s.priority_queue.begin(), s.priority_queue.end(), id) == s.priority_queue.end()) {
    s.priority_queue.push_front(id);
  }
  emit_backfill_progress(events, s);
  return true;
}

bool backfill_running_for(const AppState& state, std::string_view mst) {
  Guarded<BackfillStatus>& record = backfill_record(state);
  std::lock_guard lock(record.mu);
  const BackfillStatus& s = record.value;
  return s.running && s.mst && *s.mst == mst;
}

records::ApiReply<BackfillStatusReply> lay_trang_thai_backfill_chi_tiet(const AppState& state,
                                                                        const std::optional<std::string>& mst) {
  // The count waits for a connection and the database, so it is taken before the record's lock, which the running
  // worker and the other commands need meanwhile.
  std::optional<int64_t> missing;
  if (mst) {
    auto counted = dem_hoa_don_thieu_chi_tiet(*state.db, *mst);
    // A failed count is reported as 0 rather than failing the status call.
    missing = counted ? *counted : 0;
  }
  Guarded<BackfillStatus>& record = backfill_record(state);
  std::lock_guard lock(record.mu);
  BackfillStatusReply data = backfill_status_reply(record.value);
  if (missing) {
    data.missing_in_db = *missing;
    // When idle, the fresh count replaces the last run's target, while fetched, failed and
    // last_error still tell of that run. During a run its own total and pending stand, and the
    // count shows only in missing_in_db.
    if (!record.value.running) {
      data.total = *missing;
      data.pending = *missing;
    }
  }
  return records::api_ok_record(data);
}

records::ApiReply<BackfillStatusReply> dung_backfill_chi_tiet(const AppState& state) {
  return records::api_ok_record(dung_backfill(state));
}

records::ApiReply<BackfillStatusReply> bat_dau_backfill_chi_tiet(const PortalEnv& env,
                                                                 const std::shared_ptr<AppState>& state,
                                                                 std::string_view mst) {
  if (trim_unicode_space(mst).empty())
    return records::ApiReply<BackfillStatusReply>::failure(Err::invalid_input("Thiếu MST"));
  // bat_dau_backfill takes the record's lock itself, so the lock below must come after it. It
  // returns nothing: a failed count or nothing missing shows only as a record without a new run.
  bat_dau_backfill(env, state, mst);
  Guarded<BackfillStatus>& record = backfill_record(*state);
  std::lock_guard lock(record.mu);
  return records::api_ok_record(backfill_status_reply(record.value));
}

}  // namespace sokara::tax_portal

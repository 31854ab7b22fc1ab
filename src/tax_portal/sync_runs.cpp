/*
 * Runs the portal downloads and turns their outcome into the replies of the sync commands. The
 * full and the background run share one path: check the window, mark the state as running, fetch
 * through download_both, then pass the counts to record_run and run_data. BothDirections carries
 * the counts between these steps, and its complete() decides both what is recorded and which
 * status is answered. The one-direction run fetches directly and writes nothing to the sync state
 * itself.
 */
#include "tax_portal/sync_runs.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/log.h"
#include "tax_portal/backfill.h"
#include "tax_portal/invoice_mapping.h"
#include "tax_portal/invoice_sync.h"
#include "tax_portal/portal_password.h"
#include "tax_portal/sync_state.h"
#include "tax_portal/sync_stops.h"
#include "tax_portal/sync_window.h"

namespace sokara::tax_portal {

namespace {

// Both directions' downloads, sales first; a redirected direction ends it (purchases are then not asked for), and
// so does the first direction's error.
struct BothDirections {
  DirectionResult ban_ra;
  DirectionResult mua_vao;
  std::optional<Json> redirect;  // the redirecting direction's reply data

  // Both directions must be complete; one short direction makes the whole run partial in the
  // record and in the answer.
  bool complete() const { return ban_ra.complete() && mua_vao.complete(); }
  int64_t imported() const { return ban_ra.imported + mua_vao.imported; }

  // What the portal listed and what was left out, over both directions.
  SyncShortfall shortfall() const {
    // Called for runs that are not complete. Counts are summed over both directions, while one
    // direction at the page limit is enough to set page_cap_reached.
    SyncShortfall out;
    for (const DirectionResult* d : {&ban_ra, &mua_vao}) {
      out.imported += d->imported;
      // The listed count never falls below what was fetched. A total of 120 with 100 fetched
      // counts 120, no total with 80 fetched counts 80, and a total of 50 with 60 fetched counts
      // 60.
      out.listed += std::max(d->total.value_or(d->fetched), d->fetched);
      out.skipped += d->skipped;
      out.page_cap_reached = out.page_cap_reached || d->page_cap_reached;
    }
    return out;
  }
};

// Fetches the two directions one after the other with no status filters. `allow_browser` is passed
// through unchanged: the full run sets it, the background run does not. An error in the second
// direction drops the counts of the first, so callers get either both results, a redirect or an
// error.
Result<BothDirections> download_both(const PortalEnv& env, const AppState& state, std::string_view mst,
                                     std::string_view tu_ngay, std::string_view den_ngay, bool allow_browser) {
  BothDirections out;
  for (const char* chieu : {"ban_ra", "mua_vao"}) {
    DirectionRequest request{std::string(mst), chieu,        std::string(tu_ngay), std::string(den_ngay),
                             std::nullopt,     std::nullopt, allow_browser};
    auto result = gdt_sync_invoices(env, state, request);
    if (!result) return result.err();
    // Callers must test `redirect` before using the counts, since after a redirect at least one
    // direction still has its default values.
    if (result->redirect) {
      out.redirect = std::move(result->redirect);
      return out;
    }
    (std::string_view(chieu) == "ban_ra" ? out.ban_ra : out.mua_vao) = std::move(*result);
  }
  return out;
}

// Records a finished run: a success, or the part it stored with what was left out.
Status record_run(db::Pool& pool, std::string_view mst, std::string_view loai, std::string_view tu_ngay,
                  std::string_view den_ngay, const BothDirections& counts, const LocalClock& clock) {
  // The same complete() test picks the status in run_data, so the stored record and the answer
  // agree.
  if (counts.complete()) return ghi_dong_bo_thanh_cong(pool, mst, loai, tu_ngay, den_ngay, counts.imported(), clock);
  return record_partial_sync(pool, mst, loai, tu_ngay, den_ngay, counts.shortfall(), clock);
}

// The run's answer: the counts of both directions, and for a run that stored only part of the list the status
// "partial" with what the portal listed, what came and what the store refused.
SyncRunResult run_data(const BothDirections& counts, std::string_view sync_kind) {
  // Builds the answer from counts alone and touches no database. The optional members stay unset
  // unless they apply: `reversed` only above zero, and fetched, skipped and total only for a
  // partial run.
  SyncRunResult data{.ban_ra = counts.ban_ra.imported,
                     .imported = counts.imported(),
                     .mua_vao = counts.mua_vao.imported,
                     .status = counts.complete() ? "success" : "partial",
                     .sync_kind = std::string(sync_kind)};
  const int64_t reversed = counts.ban_ra.reversed + counts.mua_vao.reversed;
  // Sales notes come first, then purchases, in the order of the downloads.
  std::vector<std::string> notes = counts.ban_ra.reversal_notes;
  notes.insert(notes.end(), counts.mua_vao.reversal_notes.begin(), counts.mua_vao.reversal_notes.end());
  if (reversed > 0) data.reversed = reversed;
  data.reversal_note = reversal_note(reversed, counts.ban_ra.restored + counts.mua_vao.restored, notes);
  if (!counts.complete()) {
    const SyncShortfall shortfall = counts.shortfall();
    data.fetched = counts.ban_ra.fetched + counts.mua_vao.fetched;
    data.skipped = shortfall.skipped;
    data.total = shortfall.listed;
  }
  return data;
}

// A background run that did not start, and why.
records::ApiReply<SyncRunResult> skipped_run(std::string reason, std::optional<std::string> message) {
  // A skipped run is an ok reply, not an error; callers tell it apart by its status and reason.
  return records::api_ok_record(
      SyncRunResult{.imported = 0, .message = std::move(message), .reason = std::move(reason), .status = "skipped"});
}

// The redirecting direction's reply, as the login's redirect carries it.
// What a background run over a capped window tells the user.
std::string capped_window_note(std::string_view tu_ngay, std::string_view den_ngay) {
  return fmt::format(
      "Lần đồng bộ trước đã hơn {} năm: lần này chỉ tải hóa đơn từ {} đến {}. Hóa đơn cũ hơn hãy đồng bộ theo khoảng "
      "ngày tự chọn.",
      kMaxSyncWindowYears, ngay_iso_sang_vn(tu_ngay), ngay_iso_sang_vn(den_ngay));
}

Result<records::ApiReply<SyncRunResult>> redirect_reply(const Json& redirect) {
  // Reply data that does not fit the result type becomes an error here.
  auto read = records::read_typed<SyncRunResult>(redirect);
  if (!read) return read.err();
  return records::api_ok_record(*read);
}

}  // namespace

// The order matters: the window is checked before anything is changed, the backfill is stopped
// before the download, and the run is marked before anything can be recorded as failed. The
// backfill is started again only after the run has been recorded.
Result<records::ApiReply<SyncRunResult>> dong_bo_gdt_day_du(const PortalEnv& env,
                                                            const std::shared_ptr<AppState>& state,
                                                            std::string_view mst, std::string_view tu_ngay,
                                                            std::string_view den_ngay) {
  if (auto window = check_sync_window(tu_ngay, den_ngay); !window) return window.err();
  // Stays in scope until the function returns, so it spans the download, the recording and the
  // start of the backfill.
  const RunningSync running(*state, mst, env.stop);
  dung_backfill(*state);
  if (auto st = danh_dau_dong_bo_dang_chay(*state->db, mst); !st) return st.err();
  // Records the failure and hands back the original error. A failure to write that record is
  // dropped, so it cannot hide the reason the run ended.
  auto fail = [&](const Err& error) -> Result<records::ApiReply<SyncRunResult>> {
    (void)ghi_dong_bo_that_bai(*state->db, mst, error.text);
    return error;
  };
  auto counts = download_both(env, *state, mst, tu_ngay, den_ngay, true);
  if (!counts) return fail(counts.err());
  // Must come before record_run: the counts of a redirected run do not cover both directions.
  if (counts->redirect) return redirect_reply(*counts->redirect);
  if (auto st = record_run(*state->db, mst, "full", tu_ngay, den_ngay, *counts, local_now); !st) {
    return fail(st.err());
  }
  bat_dau_backfill(env, state, mst);
  return records::api_ok_record(run_data(*counts, "full"));
}

// Takes its window from the stored state and not from the caller. Conditions the user has to
// resolve, such as a missing first run, an unreadable password or a lost session, are answered as
// skipped; other failures are returned as errors.
Result<records::ApiReply<SyncRunResult>> dong_bo_gdt_nen(const PortalEnv& env, const std::shared_ptr<AppState>& state,
                                                         std::string_view mst, const LocalClock& clock) {
  auto row = read_sync_state(*state->db, mst);
  if (!row) return row.err();
  // A missing row and a row without a finished full run are treated alike. Nothing has been marked
  // yet, so this answer leaves the state as it was.
  if (!*row || !(*row)->initial_sync_done) {
    return skipped_run("initial_sync_required", std::nullopt);
  }
  // Read before the run because record_run writes a new expiry time. The answer therefore tells
  // whether the session had expired when the run began; the value does not stop the run.
  const bool session_expired = portal_session_expired(**row, clock);
  const IncrementalWindow window = cua_so_dong_bo_tang_dan(*row, clock);
  const std::string& tu_ngay = window.tu_ngay;
  const std::string& den_ngay = window.den_ngay;
  if (auto checked = check_sync_window(tu_ngay, den_ngay); !checked) return checked.err();
  const std::optional<std::string> note =
      window.capped ? std::optional(capped_window_note(tu_ngay, den_ngay)) : std::nullopt;
  if (note) log_line("GDT", fmt::format("{}: {}", mst, *note));
  const RunningSync running(*state, mst, env.stop);
  if (auto st = danh_dau_dong_bo_dang_chay(*state->db, mst); !st) return st.err();

  // Only whether the password can be read matters here; its value is not used. The check follows
  // the marking, so a failure replaces "running" with "failed" before the skipped answer is
  // returned.
  if (auto password = lay_mat_khau_gdt(*state, mst); !password) {
    (void)ghi_dong_bo_that_bai(*state->db, mst, password.error());
    return skipped_run("password_decrypt_failed", password.error());
  }
  auto fail = [&](const Err& error) -> Result<records::ApiReply<SyncRunResult>> {
    (void)ghi_dong_bo_that_bai(*state->db, mst, error.text);
    // The lost session is still recorded as a failed run; only the answer to the caller is
    // softened to skipped.
    if (error.kind == ErrorKind::SessionExpired) return skipped_run("session_expired", kPhienGdtHetHan);
    return error;
  };
  auto counts = download_both(env, *state, mst, tu_ngay, den_ngay, false);
  if (!counts) return fail(counts.err());
  if (counts->redirect) return redirect_reply(*counts->redirect);
  if (auto st = record_run(*state->db, mst, "incremental", tu_ngay, den_ngay, *counts, clock); !st) {
    return fail(st.err());
  }
  // The window and the capped note are added here because only this run chooses its own dates and
  // the caller has to be told them.
  SyncRunResult data = run_data(*counts, "incremental");
  data.den_ngay = std::string(den_ngay);
  data.session_expired = session_expired;
  data.tu_ngay = std::string(tu_ngay);
  data.message = note;
  bat_dau_backfill(env, state, mst);
  return records::api_ok_record(data);
}

// Nothing is marked or recorded, so the anchor of the next background run does not move: a
// filtered download says nothing about the rest of its window.
Result<records::ApiReply<PortalSyncResult>> sync_one_direction(
    const PortalEnv& env, const std::shared_ptr<AppState>& state, std::string_view mst, std::string_view chieu,
    std::string_view tu_ngay, std::string_view den_ngay, std::optional<int32_t> tthai, std::optional<int32_t> ttxly) {
  if (auto window = check_sync_window(tu_ngay, den_ngay); !window) return window.err();
  const RunningSync running(*state, mst, env.stop);
  DirectionRequest request{
      std::string(mst), std::string(chieu), std::string(tu_ngay), std::string(den_ngay), tthai, ttxly, true};
  auto result = gdt_sync_invoices(env, *state, request);
  if (!result) return result.err();
  // Tested before the reply is built. The backfill is started even if direction_reply then fails,
  // as the download itself has succeeded.
  if (!result->redirect) bat_dau_backfill(env, state, mst);
  auto data = direction_reply(*result);
  if (!data) return data.err();
  return records::api_ok_record(*data);
}

}  // namespace sokara::tax_portal

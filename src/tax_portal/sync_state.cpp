/*
 * Stores how far each taxpayer's sync has come and derives the next background window from it. A
 * run is first marked as running, then closed by one of the recording functions, which update the
 * sync_state row and add a row to lich_su_tai. The link between runs is last_sync_to: recording
 * writes it as an anchor, read_sync_state normalises it, and cua_so_dong_bo_tang_dan counts back
 * from it. Times come from the caller's clock, except updated_at, which the database sets.
 */
#include "tax_portal/sync_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "core/dates.h"
#include "core/log.h"
#include "core/utf8.h"
#include "db/rows.h"
#include "tax_portal/invoice_mapping.h"
#include "tax_portal/sync_window.h"

namespace sokara::tax_portal {

namespace {

// The parameters are numbered because the status is used twice, in the insert and in the update.
// An existing row keeps its other columns, so a running or failed mark leaves the anchor and the
// session expiry alone.
constexpr std::string_view kMarkStatus =
    "INSERT INTO sync_state (mst_cty, sync_status, updated_at) VALUES (?1, ?2, CURRENT_TIMESTAMP) "
    "ON CONFLICT(mst_cty) DO UPDATE SET sync_status = ?2, updated_at = CURRENT_TIMESTAMP";

// A later run never clears what an earlier one of the other kind recorded.
constexpr std::string_view kRecordSuccess =
    "INSERT INTO sync_state (mst_cty, initial_sync_done, last_full_sync_at, last_incremental_sync_at, last_sync_from, "
    "last_sync_to, session_expires_at, sync_status, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'idle', "
    "CURRENT_TIMESTAMP) "
    "ON CONFLICT(mst_cty) DO UPDATE SET "
    "initial_sync_done = CASE WHEN excluded.initial_sync_done = 1 THEN 1 ELSE sync_state.initial_sync_done END, "
    "last_full_sync_at = COALESCE(excluded.last_full_sync_at, sync_state.last_full_sync_at), "
    "last_incremental_sync_at = COALESCE(excluded.last_incremental_sync_at, sync_state.last_incremental_sync_at), "
    "last_sync_from = excluded.last_sync_from, last_sync_to = excluded.last_sync_to, "
    "session_expires_at = excluded.session_expires_at, sync_status = 'idle', updated_at = CURRENT_TIMESTAMP";

constexpr std::string_view kHistoryDone =
    "INSERT INTO lich_su_tai (mst_cty, loai, tu_ngay, den_ngay, so_luong, trang_thai, ghi_chu) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
// A failure row carries no window and no count, and its kind is the fixed text 'sync' whichever
// run failed.
constexpr std::string_view kHistoryFailure =
    "INSERT INTO lich_su_tai (mst_cty, loai, trang_thai, ghi_chu) VALUES (?, 'sync', 'that_bai', ?)";

constexpr std::string_view kReadState =
    "SELECT initial_sync_done, last_full_sync_at, last_incremental_sync_at, last_sync_from, last_sync_to, "
    "session_expires_at, sync_status FROM sync_state WHERE mst_cty = ?";

// 3300 seconds are 55 minutes: a run recorded at 10:00:00 stores 10:55:00 as the session's expiry.
constexpr std::chrono::seconds kSessionLifetime{3300};
// Shared by record_partial_sync, which adds it, and cua_so_dong_bo_tang_dan, which subtracts it.
// The two must use the same value, or a partial run's first day would not be reached again.
constexpr std::chrono::days kIncrementalLookBack{30};

Status mark(db::Pool& pool, std::string_view mst, std::string_view status) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return (*conn)->execute(kMarkStatus, mst, status);
}

// The calendar day of a window day "YYYY-MM-DD" (month and day may lack their leading zero); none for any other
// text.
std::optional<std::chrono::local_days> day_of(std::string_view date) {
  auto read = parse_date(date, DateForm::YearMonthDay);
  if (!read) return std::nullopt;
  return std::chrono::local_days{*read};
}

std::string day_text(std::chrono::local_days day) { return format_local_date(LocalTime(day)); }

// A stored window day in the form "YYYY-MM-DD"; absent (and logged) when it names no calendar day.
void normalise_stored_day(std::optional<std::string>& value, std::string_view column, std::string_view mst) {
  if (!value) return;
  // Rewrites a readable day in full form, for example "2024-3-5" as "2024-03-05".
  if (auto day = day_of(*value)) {
    *value = day_text(*day);
    return;
  }
  log_line("GDT", fmt::format("sync_state {} của MST {} không phải ngày hợp lệ ('{}'); coi như chưa có", column,
                              clip_utf8(mst, 64), clip_utf8(*value, 64)));
  value.reset();
}

// The state row of a finished run (`last_sync_to` the next background window's anchor) and its history row.
Status record_finished_run(db::Pool& pool, std::string_view mst, std::string_view loai, std::string_view tu_ngay,
                           std::string_view last_sync_to, std::string_view den_ngay, int64_t imported,
                           std::string_view trang_thai, std::string_view note, const LocalClock& clock) {
  // The clock is read once, so the sync time and the expiry are exactly one session lifetime
  // apart.
  const LocalTime now = clock();
  const std::string now_text = format_local_datetime(now);
  const std::string expires = format_local_datetime(now + kSessionLifetime);
  // Any kind other than "full" is stored as an incremental run.
  const bool full = loai == "full";
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // Exactly one of the two times is set. The other is bound as null, which the COALESCE in
  // kRecordSuccess turns into keeping the stored time.
  const std::optional<std::string> full_at = full ? std::optional(now_text) : std::nullopt;
  const std::optional<std::string> incremental_at = full ? std::nullopt : std::optional(now_text);
  // The state row gets the anchor `last_sync_to`, while the history row below gets the real end
  // `den_ngay`. The two differ only when record_partial_sync has moved the anchor. The history row
  // is written only once the state row has been.
  if (auto st = (*conn)->execute(kRecordSuccess, mst, int64_t{full ? 1 : 0}, full_at, incremental_at, tu_ngay,
                                 last_sync_to, expires);
      !st) {
    return st;
  }
  return (*conn)->execute(kHistoryDone, mst, loai, tu_ngay, den_ngay, imported, trang_thai, note);
}

// What the history row of a partial run says was left out.
std::string shortfall_note(std::string_view loai, std::string_view tu_ngay, const SyncShortfall& shortfall) {
  std::string note = fmt::format("Đồng bộ {} chưa đầy đủ: đã lưu {} trong {} hóa đơn cổng GDT liệt kê", loai,
                                 shortfall.imported, shortfall.listed);
  // The refused rows and the page limit are separate causes and each is named only when it
  // applies; the day from which the next run loads again is given in every note.
  if (shortfall.skipped > 0) note += fmt::format("; {} hóa đơn không ghi được", shortfall.skipped);
  if (shortfall.page_cap_reached) note += "; dừng ở giới hạn số trang, cổng GDT còn hóa đơn chưa tải";
  note += fmt::format("; lần đồng bộ sau tải lại từ {}", ngay_iso_sang_vn(tu_ngay));
  return note;
}

// Record date-time text ("…T…") in the stored form with a blank between date and time.
std::string stored_form(std::string text) {
  // The size test guards the index: a bare day has ten characters and is returned as it is.
  // "2024-05-01T08:00:00" becomes "2024-05-01 08:00:00".
  if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
  return text;
}

std::optional<std::string> stored_datetime(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return stored_form(*value);
}

}  // namespace

Status danh_dau_dong_bo_dang_chay(db::Pool& pool, std::string_view mst) { return mark(pool, mst, "running"); }

// The end day is passed twice, as the anchor and as the window's end, because a complete run needs
// nothing fetched again.
Status ghi_dong_bo_thanh_cong(db::Pool& pool, std::string_view mst, std::string_view loai, std::string_view tu_ngay,
                              std::string_view den_ngay, int64_t imported, const LocalClock& clock) {
  const std::string note = "Đồng bộ " + std::string(loai) + " thành công";
  return record_finished_run(pool, mst, loai, tu_ngay, den_ngay, den_ngay, imported, "thanh_cong", note, clock);
}

Status record_partial_sync(db::Pool& pool, std::string_view mst, std::string_view loai, std::string_view tu_ngay,
                           std::string_view den_ngay, const SyncShortfall& shortfall, const LocalClock& clock) {
  // The next background window starts kIncrementalLookBack before its anchor: put the anchor where that is this
  // run's first day. A window shorter than that keeps its own end, which reaches back past its first day anyway.
  std::string anchor(den_ngay);
  // For a run from 2024-01-01 to 2024-03-31 the anchor becomes 2024-01-31, and 30 days back from
  // there is the first day again. For 2024-03-10 to 2024-03-20 the moved anchor would be
  // 2024-04-09, past the end, so 2024-03-20 stays. If the first day cannot be read, the end is
  // kept; if only the last cannot, the moved anchor is used.
  const auto first = day_of(tu_ngay);
  const auto last = day_of(den_ngay);
  if (first && (!last || *first + kIncrementalLookBack < *last)) anchor = day_text(*first + kIncrementalLookBack);
  return record_finished_run(pool, mst, loai, tu_ngay, anchor, den_ngay, shortfall.imported, "mot_phan",
                             shortfall_note(loai, tu_ngay, shortfall), clock);
}

// The status changes first, and a failure there leaves no history row. last_sync_to is not
// touched, so the next background window still counts back from the last recorded run.
Status ghi_dong_bo_that_bai(db::Pool& pool, std::string_view mst, std::string_view loi) {
  if (auto st = mark(pool, mst, "failed"); !st) return st;
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return (*conn)->execute(kHistoryFailure, mst, loi);
}

// The window runs from 30 days before the anchor up to today. With last_sync_to 2024-05-20 and
// today 2024-06-10 it is 2024-04-20 to 2024-06-10. Without a state, or without a readable
// last_sync_to, today is the anchor and the window covers the last 30 days.
IncrementalWindow cua_so_dong_bo_tang_dan(const std::optional<TrangThaiDongBo>& state, const LocalClock& clock) {
  const auto today = std::chrono::floor<std::chrono::days>(clock());
  auto anchor = state && state->last_sync_to ? day_of(*state->last_sync_to).value_or(today) : today;
  // A recorded end after today (the clock was set back) would give a window that ends before it starts.
  anchor = std::min(anchor, today);
  // Carries the day number over from sys_days to local_days without any time zone shift, so it can
  // be compared with the other local days.
  const std::chrono::local_days earliest{
      std::chrono::sys_days(earliest_sync_start(std::chrono::year_month_day(today))).time_since_epoch()};
  const std::chrono::local_days start = anchor - kIncrementalLookBack;
  // The third member tells the caller that the start was moved forward and older days are left
  // out. A start exactly on the earliest day is not capped.
  if (start < earliest) return {day_text(earliest), day_text(today), true};
  return {day_text(start), day_text(today), false};
}

// The times are compared as text, which follows time order only while both sides have the same
// form. Without stored_form the 'T' would sort after the blank, and 08:00 would seem later than
// 09:00 on the same day. A missing expiry counts as expired, and so does one equal to the present
// second.
bool portal_session_expired(const TrangThaiDongBo& state, const LocalClock& clock) {
  return !state.session_expires_at || !(stored_form(*state.session_expires_at) > format_local_datetime(clock()));
}

Result<std::optional<TrangThaiDongBo>> read_sync_state(db::Pool& pool, std::string_view mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto row = db::query_one<TrangThaiDongBo>(**conn, kReadState, mst);
  // Returns both a read error and the absence of a row unchanged; only a present row has days to
  // normalise.
  if (!row || !*row) return row;
  normalise_stored_day((*row)->last_sync_from, "last_sync_from", mst);
  normalise_stored_day((*row)->last_sync_to, "last_sync_to", mst);
  return row;
}

// A taxpayer without a row is shown as idle with no first run done. The two window days are copied
// without conversion, since read_sync_state has already normalised them; only the date-times go
// through stored_datetime.
SyncStateReply sync_state_reply(const std::optional<TrangThaiDongBo>& state) {
  if (!state) return SyncStateReply{.initial_sync_done = false, .sync_status = "idle"};
  return SyncStateReply{.initial_sync_done = state->initial_sync_done,
                        .last_full_sync_at = stored_datetime(state->last_full_sync_at),
                        .last_incremental_sync_at = stored_datetime(state->last_incremental_sync_at),
                        .last_sync_from = state->last_sync_from,
                        .last_sync_to = state->last_sync_to,
                        .session_expires_at = stored_datetime(state->session_expires_at),
                        .sync_status = state->sync_status};
}

// A missing row is not an error here: it reaches sync_state_reply as an empty state.
Result<records::ApiReply<SyncStateReply>> lay_trang_thai_dong_bo(db::Pool& pool, std::string_view mst) {
  auto state = read_sync_state(pool, mst);
  if (!state) return state.err();
  return records::api_ok_record(sync_state_reply(*state));
}

}  // namespace sokara::tax_portal

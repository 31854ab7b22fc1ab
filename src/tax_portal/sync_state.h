// Each company's download state (`sync_state`, one row) and history (`lich_su_tai`, one row per recorded run): marking
// a run as started, recording its success or failure, the window of a background run, whether a direction's reply
// was a redirect, and reading the state back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "core/local_time.h"
#include "core/result.h"
#include "db/pool.h"
#include "records/api_response.h"
#include "tax_portal/records.h"

namespace sokara::tax_portal {

// Sets the company's `sync_status` to "running" (a new row keeps every other column's default).
Status danh_dau_dong_bo_dang_chay(db::Pool& pool, std::string_view mst);

// Records a finished run of kind `loai` ("full" or "incremental"; only "full" counts as a full run) over
// [tu_ngay, den_ngay] that imported `imported` invoices: the state row (times in local wall-clock time, the window,
// the session end 55 minutes on, "idle") and a history row "thanh_cong". When the state row cannot be written, no
// history row is written either.
Status ghi_dong_bo_thanh_cong(db::Pool& pool, std::string_view mst, std::string_view loai, std::string_view tu_ngay,
                              std::string_view den_ngay, int64_t imported, const LocalClock& clock = local_now);

// A run that did not store every invoice the portal listed.
struct SyncShortfall {
  int64_t imported = 0;           // rows stored
  int64_t listed = 0;             // what the portal listed: its count, or the items received where it gave none
  int64_t skipped = 0;            // items whose row the store refused
  bool page_cap_reached = false;  // a direction stopped at its page limit while the portal listed more
};

// Records a run of kind `loai` over [tu_ngay, den_ngay] that stored only part of what the portal listed: the state
// row as ghi_dong_bo_thanh_cong writes it (a full run still counts as the first full run), except that the window's
// end is kept where the next background run starts again at `tu_ngay` (30 days on from it, at most `den_ngay`), so
// the invoices left out are asked for again; and a history row "mot_phan" that says what was left out.
Status record_partial_sync(db::Pool& pool, std::string_view mst, std::string_view loai, std::string_view tu_ngay,
                           std::string_view den_ngay, const SyncShortfall& shortfall,
                           const LocalClock& clock = local_now);

// Records a failed run: `sync_status` "failed" and a history row "that_bai" with the error text.
Status ghi_dong_bo_that_bai(db::Pool& pool, std::string_view mst, std::string_view loi);

// The window of a background run, days as "YYYY-MM-DD".
struct IncrementalWindow {
  std::string tu_ngay;
  std::string den_ngay;
  bool capped = false;  // the start was moved up to the longest window a download takes
  friend bool operator==(const IncrementalWindow&, const IncrementalWindow&) = default;
};

// The window of a background run: from 30 days before the last recorded window's end (today without one, or when
// that end lies after today) to today. A company last synced longer ago than the longest window a download takes
// (sync_window.h) gets that longest window instead, ending today, `capped`: the older invoices are left to a run
// over a window the user chooses, and the background run still moves on.
IncrementalWindow cua_so_dong_bo_tang_dan(const std::optional<TrangThaiDongBo>& state,
                                          const LocalClock& clock = local_now);

// Whether the portal session recorded in `state` has ended at `clock`'s time (compared in the stored form); true
// when none is recorded.
bool portal_session_expired(const TrangThaiDongBo& state, const LocalClock& clock = local_now);

// The company's state row, none when it has none. A stored window day written without its leading zeros
// ("2026-12-1") reads as "2026-12-01"; one that is no calendar date at all reads as absent (and is logged). Fails
// with the database's text, also for a stored date-time that does not read as one.
Result<std::optional<TrangThaiDongBo>> read_sync_state(db::Pool& pool, std::string_view mst);

// The `data` of lay_trang_thai_dong_bo: every column (date-times as "YYYY-MM-DD HH:MM:SS…", null for NULL), or only
// {"initial_sync_done": false, "sync_status": "idle"} without a row.
SyncStateReply sync_state_reply(const std::optional<TrangThaiDongBo>& state);

// The command's body: the state of company `mst` (bound unchanged) in the envelope, or the read's failure text.
Result<records::ApiReply<SyncStateReply>> lay_trang_thai_dong_bo(db::Pool& pool, std::string_view mst);

}  // namespace sokara::tax_portal

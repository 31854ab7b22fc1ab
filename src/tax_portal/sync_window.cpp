/*
 * Decides whether a download's date window is acceptable and, going the other way, computes the
 * earliest start that still passes for a given last day. Both count in calendar years rather than
 * days, so each settles a missing 29 February itself; a change to one rule needs the matching
 * change in the other.
 */
#include "tax_portal/sync_window.h"

#include <fmt/format.h>

#include <chrono>

#include "core/dates.h"
#include "core/utf8.h"
#include "tax_portal/invoice_mapping.h"

namespace sokara::tax_portal {

Status check_sync_window(std::string_view tu_ngay, std::string_view den_ngay) {
  const auto from = parse_iso_date(tu_ngay);
  const auto to = parse_iso_date(den_ngay);
  if (!from || !to) {
    return Err::invalid_input(
        fmt::format("Khoảng đồng bộ không hợp lệ: từ ngày '{}' đến ngày '{}' phải là ngày dạng YYYY-MM-DD.",
                    clip_utf8(tu_ngay, 32), clip_utf8(den_ngay, 32)));
  }
  const std::string shown_from = ngay_iso_sang_vn(tu_ngay);
  const std::string shown_to = ngay_iso_sang_vn(den_ngay);
  if (*from > *to) {
    return Err::invalid_input(
        fmt::format("Khoảng đồng bộ không hợp lệ: từ ngày {} sau đến ngày {}. Hãy chọn từ ngày trước hoặc "
                    "bằng đến ngày.",
                    shown_from, shown_to));
  }
  // The last day a window from `from` may reach: the day before the same date kMaxSyncWindowYears later (29 February
  // counts as 1 March in a year without it).
  const std::chrono::year last_year = from->year() + std::chrono::years(kMaxSyncWindowYears);
  std::chrono::year_month_day limit = last_year / from->month() / from->day();
  if (!limit.ok()) {
    // From 2020-02-29 the date 2025-02-29 does not exist, so the limit becomes 2025-03-01 and
    // 2025-02-28 is the last day accepted.
    limit = std::chrono::year_month_day(std::chrono::sys_days(last_year / from->month() / std::chrono::last) +
                                        std::chrono::days(1));
  }
  // The limit itself is already too far: from 2020-01-01, 2024-12-31 passes and 2025-01-01 is
  // refused.
  if (std::chrono::sys_days(*to) >= std::chrono::sys_days(limit)) {
    return Err::invalid_input(
        fmt::format("Khoảng đồng bộ từ {} đến {} dài hơn {} năm. Hãy chia thành nhiều lần đồng bộ, mỗi lần "
                    "không quá {} năm.",
                    shown_from, shown_to, kMaxSyncWindowYears, kMaxSyncWindowYears));
  }
  return {};
}

std::chrono::year_month_day earliest_sync_start(std::chrono::year_month_day last_day) {
  using namespace std::chrono;
  const year back = last_day.year() - years(kMaxSyncWindowYears);
  year_month_day same = back / last_day.month() / last_day.day();
  if (!same.ok()) same = back / last_day.month() / last;
  // For 2024-02-29 the date falls back to 2019-02-28, and the added day gives 2019-03-01.
  return year_month_day(sys_days(same) + days(1));
}

}  // namespace sokara::tax_portal

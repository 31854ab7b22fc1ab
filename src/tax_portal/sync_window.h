// The date window a download accepts: both ends real "YYYY-MM-DD" days, the first not after the last, and at most
// kMaxSyncWindowYears long, checked before anything of the run happens (no backfill stopped, nothing recorded, no
// sidecar started). A longer window would hold the portal for a long while; the user splits it into several runs.
#pragma once

#include <chrono>
#include <string_view>

#include "core/result.h"

namespace sokara::tax_portal {

// The longest window one download takes, in calendar years.
inline constexpr int kMaxSyncWindowYears = 5;

// Refuses (ErrorKind::InvalidInput) a window whose ends are not dates, whose first day comes after its last, or
// that is longer than kMaxSyncWindowYears, with a Vietnamese text that names both days as the user wrote them in
// the form, day/month/year.
Status check_sync_window(std::string_view tu_ngay, std::string_view den_ngay);

// The first day of the longest window check_sync_window takes that ends on `last_day`: the day after the same date
// kMaxSyncWindowYears earlier (28 February for a 29th in a year without it).
std::chrono::year_month_day earliest_sync_start(std::chrono::year_month_day last_day);

}  // namespace sokara::tax_portal

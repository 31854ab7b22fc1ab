// The date range of an export: two calendar dates "YYYY-MM-DD", the second not before the first, at most 93 days
// apart, so that one export stays within about a quarter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sokara::reports {

// The longest accepted distance between the first and the last day (a full quarter is at most 91).
inline constexpr int kMaxExportDays = 93;

// None when the range is accepted; else the Vietnamese text of the first problem, checked in this order: the first
// date, the last date, their order, the distance (the last day minus the first; the same day gives 0).
std::optional<std::string> check_export_date_range(std::string_view tu_ngay, std::string_view den_ngay);

}  // namespace sokara::reports

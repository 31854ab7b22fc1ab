/*
 * Checks an export's dates in steps that build on each other: both must parse before their
 * distance is counted, and its sign is judged before its size.
 */
#include "reports/date_range.h"

#include <fmt/format.h>

#include "banking/dates.h"

namespace sokara::reports {

std::optional<std::string> check_export_date_range(std::string_view tu_ngay, std::string_view den_ngay) {
  const auto from = banking::parse_date(tu_ngay, banking::DateForm::YearMonthDay);
  if (!from) return "Từ ngày không hợp lệ (YYYY-MM-DD)";
  const auto to = banking::parse_date(den_ngay, banking::DateForm::YearMonthDay);
  if (!to) return "Đến ngày không hợp lệ (YYYY-MM-DD)";
  const int64_t days = banking::days_between(*from, *to);
  if (days < 0) return "Đến ngày phải sau hoặc bằng từ ngày";
  // From 2024-01-01, 2024-04-03 is 93 days away and accepted; 2024-04-04 is refused.
  if (days > kMaxExportDays) {
    return fmt::format("Khoảng xuất tối đa 93 ngày (hiện {} ngày). Hãy chọn theo tháng/quý rồi xuất lại.", days);
  }
  return std::nullopt;
}

}  // namespace sokara::reports

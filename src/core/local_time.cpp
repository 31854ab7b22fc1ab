/*
 * Local time here is a nanosecond count with the zone offset already added, so the formatters
 * split it by plain calendar arithmetic and consult no time zone.
 */
#include "core/local_time.h"

#include <fmt/format.h>
#include <time.h>

#include "core/clock.h"

namespace sokara {

LocalTime local_now() {
  using namespace std::chrono;
  const auto now = time_point_cast<nanoseconds>(SystemClock().now());
  const time_t seconds = system_clock::to_time_t(time_point_cast<system_clock::duration>(now));
  tm parts{};
  localtime_r(&seconds, &parts);
  // tm_gmtoff is seconds east of UTC: at +07:00 it adds 25200, turning 17:30 UTC into 00:30 of the
  // next day.
  return LocalTime{now.time_since_epoch() + std::chrono::seconds(parts.tm_gmtoff)};
}

std::string format_local_datetime(LocalTime t) {
  using namespace std::chrono;
  // floor rounds towards the past, so the time of day is never negative, even before 1970.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> time{t - day};
  std::string out = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                time.hours().count(), time.minutes().count(), time.seconds().count());
  const auto fraction = time.subseconds().count();
  if (fraction == 0) return out;
  // 250,000,000 ns gives ".250"; 250,001,000 ns fails this test and gives ".250001" from the next.
  if (fraction % 1'000'000 == 0) return out + fmt::format(".{:03}", fraction / 1'000'000);
  if (fraction % 1'000 == 0) return out + fmt::format(".{:06}", fraction / 1'000);
  return out + fmt::format(".{:09}", fraction);
}

std::string format_local_date(LocalTime t) {
  const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(t)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

}  // namespace sokara

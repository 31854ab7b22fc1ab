// Details of crash reports that tests pin down exactly.
#pragma once

#include <chrono>
#include <string>

namespace sokara::crash_report {

// The two renderings of one moment in UTC used by a report.
struct Stamps {
  std::string file;    // "%Y%m%d-%H%M%S", part of the file name
  std::string header;  // RFC 3339 with "+00:00" and 0, 3, 6 or 9 fraction digits
};

// Both stamps of `now`.
Stamps utc_stamps(std::chrono::system_clock::time_point now);

}  // namespace sokara::crash_report

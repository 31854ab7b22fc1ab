// The computer's wall-clock time in its own time zone, and the text forms in which local dates and date-times are
// stored ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" with a fraction only when it is not zero).
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace sokara {

using LocalTime = std::chrono::local_time<std::chrono::nanoseconds>;

// A source of the local wall-clock time; tests pass a fixed one.
using LocalClock = std::function<LocalTime()>;

// Now, as the wall clock of the computer's time zone reads it (the zone's offset at this moment), moved as
// `shift_process_clock` (core/clock.h) says.
LocalTime local_now();

// "YYYY-MM-DD HH:MM:SS", then "." and 3, 6 or 9 digits (the fewest that show the fraction exactly) when the
// fraction of the second is not zero.
std::string format_local_datetime(LocalTime t);

// "YYYY-MM-DD" of the calendar day `t` falls on.
std::string format_local_date(LocalTime t);

}  // namespace sokara

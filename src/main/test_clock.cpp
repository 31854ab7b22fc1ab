/*
 * Moves the process clock to a moment given in the environment, applied as an offset so that time
 * keeps running.
 */
#include "main/test_clock.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/clock.h"

namespace sokara {

Status start_test_clock() {
  const char* asked = std::getenv("SOKARA_TEST_NOW");
  if (!asked || !*asked) return {};
  const std::string text = asked;
  std::tm parts{};
  char tail = 0;
  // The final %c catches trailing text: the exact form reads 6 items, one ending in "Z" reads 7
  // and is refused.
  const int read = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                               &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &tail);
  // Kept because mktime rewrites its argument: 2024-02-30 becomes March 1, and the comparison
  // below then fails.
  const std::tm asked_parts = parts;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_isdst = -1;
  const time_t at = read == 6 ? mktime(&parts) : static_cast<time_t>(-1);
  // mktime normalises a day or month out of range: the text named no such moment.
  if (at == static_cast<time_t>(-1) || parts.tm_mday != asked_parts.tm_mday || parts.tm_mon + 1 != asked_parts.tm_mon) {
    return Err::invalid_input("SOKARA_TEST_NOW \"" + text + "\" không phải thời điểm dạng YYYY-MM-DDTHH:MM:SS");
  }
  const auto target = std::chrono::system_clock::from_time_t(at);
  shift_process_clock(target - std::chrono::system_clock::now());
  return {};
}

}  // namespace sokara

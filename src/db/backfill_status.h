// Progress of the invoice-detail backfill, kept in AppState; the backfill itself owns its meaning.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace sokara {

// At rest: not running, no company, all counters 0, no last error, an empty priority queue, the stop flag clear.
struct BackfillStatus {
  bool running = false;
  std::optional<std::string> mst;  // tax code of the company of the current or last run
  int64_t fetched = 0;
  int64_t total = 0;
  int64_t failed = 0;
  std::optional<std::string> last_error;
  std::deque<int64_t> priority_queue;  // invoice ids to fetch first, front first
  bool stop_requested = false;
};

}  // namespace sokara

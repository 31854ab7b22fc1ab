// Progress of the invoice-detail backfill, kept in AppState; the backfill itself owns its meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace sokara {

// At rest: not running, no company, all counters 0, no last error, an empty priority queue, the stop flag clear.
struct BackfillStatus {
  bool running = false;
  std::optional<std::string> mst;  // tax code of the company being backfilled
  size_t fetched = 0;
  size_t total = 0;
  size_t failed = 0;
  size_t pending = 0;
  std::optional<std::string> last_error;
  std::deque<int64_t> priority;  // invoice ids to fetch first, in order
  bool stop = false;
};

}  // namespace sokara

/*
 * Emits numbered test events from a background thread when the environment asks for them; `events`
 * is held by reference and must outlive that thread.
 */
#include "main/test_events.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "core/thread.h"

namespace sokara {

std::jthread start_test_pings(EventBus& events) {
  const char* asked = std::getenv("SOKARA_TEST_EVENTS");
  if (!asked || std::string_view(asked) != "1") return {};
  return start_jthread("sokara-test-ping", [&events](std::stop_token stop) {
    std::mutex mu;
    std::condition_variable_any wake;
    std::unique_lock lock(mu);
    for (int seq = 1;; ++seq) {
      // The predicate stays false, so a spurious wake-up sends nothing early; a stop request ends
      // the wait at once.
      wake.wait_for(lock, stop, std::chrono::milliseconds(200), [] { return false; });
      if (stop.stop_requested()) return;
      events.emit("test-ping", Json{{"seq", seq}});
    }
  });
}

}  // namespace sokara

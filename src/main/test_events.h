// A test aid: events on demand before any command sends one.
#pragma once

#include <thread>

#include "core/events.h"

namespace sokara {

// With SOKARA_TEST_EVENTS=1 in the environment, sends the event "test-ping" with {"seq": n} (n = 1, 2, ...) every
// 200 ms to every window and bridge stream until the returned thread is stopped; otherwise starts nothing.
std::jthread start_test_pings(EventBus& events);

}  // namespace sokara

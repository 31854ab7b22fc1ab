// The window's command channel: one JSON message per call from the page, routed to a shell service or to the
// command table, answered exactly once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "dispatch/dispatcher.h"

namespace sokara::shell {

// One call as the page posted it: {"id": N, "cmd": NAME, "args": {...}}.
struct WindowCall {
  std::optional<int64_t> id;  // none: the message has no readable id and cannot be answered
  std::string cmd;
  Json args = Json::object();
  std::string error;  // not empty: the call is malformed and is answered with this rejection
};

// Reads one message. The id must be a positive integer the page can hold exactly (at most 2^53); a missing or
// non-text `cmd`, or `args` that is present but not an object, makes a malformed call.
WindowCall read_window_call(std::string_view message);

// Routes one call of the window `window_label`: "plugin:" names go through the permission check (no service is
// built yet, so a call that passes is answered "Command {command} not found"), every other name to the dispatcher.
// `respond` runs exactly once, on the dispatcher's task thread or on the calling thread.
void route_window_call(std::string_view window_label, const WindowCall& call, Dispatcher& dispatcher,
                       Responder respond);

}  // namespace sokara::shell

// The window's command channel: one JSON message per call from the page, read and routed by the front door that
// the bridge shares, so that both doors answer a call alike.
#pragma once

#include <string_view>
#include <utility>

#include "dispatch/dispatcher.h"
#include "front_door/call_envelope.h"
#include "front_door/route_call.h"

namespace sokara::shell {

// One call as the page posted it: {"id": N, "cmd": NAME, "args": {...}}; without an id it cannot be answered.
using WindowCall = front_door::CallEnvelope;

inline WindowCall read_window_call(std::string_view message) { return front_door::read_call_envelope(message); }

// Routes one call of the window `window_label`; `respond` runs exactly once.
inline void route_window_call(std::string_view window_label, const WindowCall& call, Dispatcher& dispatcher,
                              Responder respond) {
  front_door::route_call(window_label, call, dispatcher, std::move(respond));
}

}  // namespace sokara::shell

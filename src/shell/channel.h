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

// `dispatcher`, once there is one, gives the declared arguments a large message is looked over against.
inline WindowCall read_window_call(std::string_view message, const Dispatcher* dispatcher = nullptr) {
  return front_door::read_call_envelope(message,
                                        dispatcher ? front_door::arguments_of(*dispatcher) : front_door::ArgumentsOf{});
}

// Routes one call of the window `window_label` from a page at `origin`; `respond` runs exactly once.
inline void route_window_call(std::string_view window_label, front_door::PageOrigin origin, const WindowCall& call,
                              front_door::CallTargets targets, Responder respond) {
  front_door::route_call({.window = window_label, .webview = window_label, .origin = std::move(origin)}, call, targets,
                         std::move(respond));
}

}  // namespace sokara::shell

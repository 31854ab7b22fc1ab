// Where a call goes, the same for both front doors: "plugin:" names through the shell-service permission check,
// every other name to the command dispatcher; every call is answered exactly once.
#pragma once

#include <string_view>

#include "dispatch/dispatcher.h"
#include "front_door/call_envelope.h"

namespace sokara::front_door {

// The label the bridge's pages act under: they are the front end of the window "main" in a browser.
inline constexpr std::string_view kBridgeWindowLabel = "main";

// Routes one read call of the window `window_label`. An unusable envelope is rejected with its text; "plugin:"
// names go through the permission check (no service is built yet, so a call that passes is answered
// "Command {command} not found"); every other name goes to the dispatcher, which answers "Command {name} not found"
// before it reads any argument. `respond` runs exactly once, on the dispatcher's task thread or on the calling thread.
void route_call(std::string_view window_label, CallEnvelope call, Dispatcher& dispatcher, Responder respond);

}  // namespace sokara::front_door

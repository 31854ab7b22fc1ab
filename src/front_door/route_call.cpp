#include "front_door/route_call.h"

#include <utility>

#include "front_door/permissions.h"

namespace sokara::front_door {

namespace {

// The command of a service name: the piece after the first "|", without anything after a second one.
std::string_view service_command(std::string_view name) {
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return {};
  std::string_view rest = name.substr(bar + 1);
  return rest.substr(0, rest.find('|'));
}

}  // namespace

void route_call(std::string_view window_label, CallEnvelope call, Dispatcher& dispatcher, Responder respond) {
  if (!call.error.empty()) {
    respond(Reply::reject(std::move(call.error)));
    return;
  }
  if (is_plugin_call(call.cmd)) {
    if (auto allowed = check_plugin_permission(call.cmd, window_label); !allowed) {
      respond(Reply::reject(allowed.error()));
      return;
    }
    respond(Reply::reject(Dispatcher::not_found_text(service_command(call.cmd))));
    return;
  }
  dispatcher.invoke(call.cmd, CallPayload{std::move(call.args), false}, std::move(respond));
}

}  // namespace sokara::front_door

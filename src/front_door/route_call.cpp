/*
 * Sends one decoded call down a single path: back as a rejection, on to the service host, or on to
 * the dispatcher. The envelope's own error is looked at first and the permission check second, so
 * neither target sees a call that failed one of them. Each branch returns once it has used or
 * moved `respond`, which keeps the answer to one.
 */
#include "front_door/route_call.h"

#include <utility>

namespace sokara::front_door {

ArgumentsOf arguments_of(const Dispatcher& dispatcher) {
  // The function holds the dispatcher by reference, so the dispatcher must outlive it. A known
  // command gives a pointer to its entry's own list, an unknown one null.
  return [&dispatcher](std::string_view cmd) -> const std::vector<ArgShape>* {
    const CommandEntry* entry = dispatcher.find(cmd);
    return entry ? &entry->args : nullptr;
  };
}

std::string service_not_in_this_build_text(std::string_view service, std::string_view command) {
  return "Chức năng " + std::string(service) + "|" + std::string(command) +
         " của cửa sổ ứng dụng chưa có trong bản Sokara này trên Linux, nên thao tác này không thực hiện được";
}

void route_call(const CallSource& source, CallEnvelope call, CallTargets targets, Responder respond,
                const GrantTable& table) {
  if (!call.error.empty()) {
    respond(Reply::reject(std::move(call.error)));
    return;
  }
  auto grants = check_call(table, call.cmd, source);
  if (!grants) {
    respond(Reply::reject(grants.error()));
    return;
  }
  if (is_plugin_call(call.cmd)) {
    ServiceName name = split_service_name(call.cmd);
    if (!targets.services) {
      respond(Reply::not_in_this_build(service_not_in_this_build_text(name.service, name.command)));
      return;
    }
    ServiceCall service_call{.name = call.cmd,
                             .service = std::string(name.service),
                             .command = std::string(name.command),
                             .args = std::move(call.args),
                             .grants = std::move(grants.value())};
    targets.services->call(std::move(service_call), std::move(respond));
    return;
  }
  // The grants are not passed on here; only service calls carry them further.
  targets.dispatcher.invoke(call.cmd,
                            CallPayload{.args = std::move(call.args),
                                        .stop = std::move(call.stop),
                                        .repeated_arg = std::move(call.repeated_arg),
                                        .repeated_member = std::move(call.repeated_member),
                                        .oversized_args = std::move(call.oversized_args)},
                            std::move(respond));
}

}  // namespace sokara::front_door

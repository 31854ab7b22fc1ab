// Where a call goes, the same for both front doors: every call through the permission check of permissions.h,
// "plugin:" names on to the shell services, every other name to the command dispatcher; every call is answered
// exactly once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "dispatch/dispatcher.h"
#include "front_door/call_envelope.h"
#include "front_door/permissions.h"

namespace sokara::front_door {

// The label the bridge's pages act under: they are the front end of the window "main" in a browser.
inline constexpr std::string_view kBridgeWindowLabel = "main";

// One service call that passed the check: the service and command of its name, its arguments as sent and the
// grants it passed with (a service that uses command scopes reads them from these).
struct ServiceCall {
  std::string name;  // the full name, "plugin:fs|read_text_file"
  std::string service;
  std::string command;
  Json args;
  std::vector<CommandGrant> grants;
};

// The shell services behind the check.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // Runs one call and answers through `respond` exactly once, on any thread. A command the service does not have
  // is answered service_not_in_this_build_text.
  virtual void call(ServiceCall call, Responder respond) = 0;
};

// The answer, with the code `not_in_this_build`, to a call that passes the check to a shell service this build has
// no counterpart of (a menu, a tray icon, a file watch): "Chức năng {service}|{command} của cửa sổ ứng dụng chưa có
// trong bản Sokara này trên Linux, nên thao tác này không thực hiện được".
std::string service_not_in_this_build_text(std::string_view service, std::string_view command);

// The two ends a call may reach. Without `services`, a service call that passes the check is answered
// service_not_in_this_build_text.
struct CallTargets {
  Dispatcher& dispatcher;
  ServiceHost* services = nullptr;
};

// The declared arguments of the dispatcher's commands, for read_call_envelope's look over large envelopes.
ArgumentsOf arguments_of(const Dispatcher& dispatcher);

// Routes one read call of `source` through `table`. An unusable envelope is rejected with its text; a call that
// fails the check is rejected with "Command {name} not allowed by ACL" and nothing runs; "plugin:" names go to the
// services; every other name goes to the dispatcher, which answers "Command {name} not found" before it reads any
// argument. `respond` runs exactly once, on a task thread or on the calling thread.
void route_call(const CallSource& source, CallEnvelope call, CallTargets targets, Responder respond,
                const GrantTable& table = app_grant_table());

}  // namespace sokara::front_door

// Runs declared commands as the dispatcher does (arguments read by their declarations, state from the registry), to
// its end on the calling thread, so tests call bodies through the same road as the front end.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/json.h"
#include "db/app_state.h"
#include "dispatch/dispatcher.h"

namespace sokara::testing {

class CommandRunner {
 public:
  // `commands`: a subsystem's declarations; `state`, when given, is registered as the shared state.
  explicit CommandRunner(std::vector<CommandEntry> commands, std::shared_ptr<AppState> state = nullptr,
                         InstallSettings settings = {})
      : app_{.data_dir = {},
             .resource_dir = {},
             .settings = std::move(settings),
             .runtime = runtime_,
             .events = events_,
             .states = {}},
        dispatcher_(std::move(commands), app_) {
    if (state) app_.states.set(state, read_view(state));
  }

  // The reply of one call; a name the list does not declare answers "Command {name} not found".
  Reply call(std::string_view name, Json args = Json::object()) {
    const CommandEntry* decl = dispatcher_.find(name);
    if (!decl) return Reply::reject(Dispatcher::not_found_text(name));
    return dispatcher_.run(*decl, CallPayload{.args = std::move(args)});
  }

  // The dispatcher itself, for calls made as a front door makes them (Dispatcher::invoke).
  Dispatcher& dispatcher() { return dispatcher_; }
  AppHandle& app() { return app_; }
  EventBus& events() { return events_; }

 private:
  Runtime runtime_{1, 1};
  EventBus events_;
  AppHandle app_;
  Dispatcher dispatcher_;
};

}  // namespace sokara::testing

// The shell services behind the permission check, for both front doors: application information, events, file
// dialogs, the file-system reads of the data folders, opening links in the default handler, exit and restart,
// resource handles and the updater. Platform pieces come in a `ServiceKit`, so that the window, the bridge and
// tests each bring their own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "core/app_handle.h"
#include "front_door/route_call.h"
#include "shell_services/dialogs.h"
#include "shell_services/file_access.h"
#include "shell_services/process_control.h"
#include "shell_services/url_opener.h"
#include "updater/updater.h"

namespace sokara::shell_services {

// The platform pieces.
struct ServiceKit {
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<UrlOpener> opener;
  std::shared_ptr<ProcessControl> process;
};

struct ShellServicesConfig {
  FileScopeFolders folders;
  updater::UpdaterConfig updater;
  std::string window_title;
};

// The event under which the progress messages of the channel `id` reach the page: the name the page gave in
// `onEvent` (the call layer names its channels "sokara-channel:{n}"), a number as its decimal text.
std::string channel_event_name(std::string_view id);

class ShellServices : public front_door::ServiceHost {
 public:
  ShellServices(AppHandle& app, ServiceKit kit, ShellServicesConfig config);

  // Runs the call as a task of the shared pool (a dialog or a download never holds up another call) and answers
  // with its JSON value, or with its error text. A command that no service here has is answered
  // "Command {command} not found".
  void call(front_door::ServiceCall call, Responder respond) override;

  // Runs one call to its end on the calling thread.
  Reply run(const front_door::ServiceCall& call);

  const std::shared_ptr<PickedPaths>& picked() const { return picked_; }

 private:
  struct Downloaded {
    uint32_t update_rid;
    std::string package;
  };
  using Resource = std::variant<updater::UpdateOffer, Downloaded>;

  Result<Json> app_info(const std::string& command);
  Result<Json> emit_event(const std::string& command, const Json& args);
  Result<Json> dialog(const std::string& command, const Json& args);
  Result<Json> open_url(const Json& args);
  Result<Json> process(const std::string& command, const Json& args);
  Result<Json> update(const std::string& command, const Json& args);
  Result<Json> close_resource(const Json& args);

  Result<Json> check_update(const Json& args);
  Result<uint32_t> download_update(uint32_t update_rid, const Json& args, const char* command);
  Result<Json> install_update(uint32_t update_rid, uint32_t bytes_rid);

  uint32_t add_resource(Resource resource);
  std::shared_ptr<const Resource> find_resource(uint32_t rid);

  AppHandle& app_;
  const ServiceKit kit_;
  const ShellServicesConfig config_;
  std::shared_ptr<PickedPaths> picked_ = std::make_shared<PickedPaths>();
  FileAccess files_;

  std::mutex mu_;
  uint32_t next_rid_ = 1;
  std::map<uint32_t, std::shared_ptr<const Resource>> resources_;
};

}  // namespace sokara::shell_services

// The shell services behind the permission check, for both front doors: application information, events, file
// dialogs, the file-system reads of the data folders, opening links in the default handler, exit and restart,
// resource handles and the updater. Each service's commands are declared like the program's own (dispatch/declare.h:
// typed arguments read by the one reader, one reply writer) in a table per service; a granted command that no table
// declares has no counterpart in this build. Platform pieces come in a `ServiceKit`, so that the window, the bridge
// and tests each bring their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "core/app_handle.h"
#include "dispatch/command.h"
#include "dispatch/dispatcher.h"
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
  // with its JSON value, or with its error text. A command that no service here declares is answered
  // front_door::service_not_in_this_build_text with the code of what this build does not have.
  void call(front_door::ServiceCall call, Responder respond) override;

  // Runs one call to its end on the calling thread: its arguments read by the service's declaration, then its body.
  Reply run(const front_door::ServiceCall& call);

  // The declared commands of `service` (the part of the name before "|"), in declaration order; none for a service
  // without a counterpart here.
  const std::vector<CommandEntry>& declared(std::string_view service) const;

  const std::shared_ptr<PickedPaths>& picked() const { return picked_; }

 private:
  // The tables of the services, built once by the constructor.
  std::map<std::string, std::vector<CommandEntry>, std::less<>> declare_services();

  struct Downloaded {
    uint32_t update_rid;
    std::string package;
  };
  using Resource = std::variant<updater::UpdateOffer, Downloaded>;

  Result<Json> emit_event(std::string_view command, const std::string& event, const Json& payload);
  Result<Json> open_dialog(const OpenDialogOptions& options);
  Result<Json> save_dialog(const SaveDialogOptions& options);
  Result<Json> open_url(const std::string& url, const std::optional<Json>& with);
  Result<Json> close_resource(uint32_t rid);

  Result<Json> check_update(std::chrono::milliseconds timeout);
  Result<uint32_t> download_update(uint32_t update_rid, const std::string& channel, std::chrono::milliseconds timeout);
  Result<Json> install_update(uint32_t update_rid, uint32_t bytes_rid);

  uint32_t add_resource(Resource resource);
  std::shared_ptr<const Resource> find_resource(uint32_t rid);

  AppHandle& app_;
  const ServiceKit kit_;
  const ShellServicesConfig config_;
  std::shared_ptr<PickedPaths> picked_ = std::make_shared<PickedPaths>();
  FileAccess files_;
  // By service name; the dispatchers read each call's arguments and run its body (on the caller's task).
  std::map<std::string, std::unique_ptr<Dispatcher>, std::less<>> services_;

  std::mutex mu_;
  uint32_t next_rid_ = 1;
  std::map<uint32_t, std::shared_ptr<const Resource>> resources_;
};

}  // namespace sokara::shell_services

/*
 * Answers the page's shell calls by finding a service, then a command, in dispatchers built once
 * by the constructor, and running the command's body on a pool task. Paths chosen in a dialog go
 * into an object that the file commands are also built on. Updates pass through numbered handles:
 * a check stores an offer, a download looks the offer up and stores the package with the offer's
 * number, and an install takes the package only together with that number. One mutex guards the
 * handle table; it is not held while an update is fetched or installed.
 */
#include "shell_services/services.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "app_config/identity.h"
#include "core/log.h"
#include "dispatch/declare.h"
#include "shell_services/addresses.h"

namespace sokara::shell_services {

namespace {

using namespace std::chrono_literals;
using records::field;

constexpr const char* kLogTag = "shell";
constexpr auto kDefaultCheckTimeout = std::chrono::milliseconds(30s);
constexpr auto kDefaultDownloadTimeout = std::chrono::milliseconds(30min);
// Event and channel names: short and plain, so a page cannot spell anything else with them.
constexpr size_t kMaxEventName = 256;

// The arguments of the services' commands, as the page sends them.

struct EmitArgs {
  std::string event;
  // An absent payload is emitted as JSON null.
  std::optional<Json> payload;
  std::optional<Json> target;  // emit_to: the window it is meant for; the one window hears every event anyway
  static auto fields() {
    return std::make_tuple(field("event", &EmitArgs::event), field("payload", &EmitArgs::payload),
                           field("target", &EmitArgs::target));
  }
};

struct OpenArgs {
  std::optional<OpenDialogArg> options;
  static auto fields() { return std::make_tuple(field("options", &OpenArgs::options)); }
};

struct SaveArgs {
  std::optional<SaveDialogArg> options;
  static auto fields() { return std::make_tuple(field("options", &SaveArgs::options)); }
};

struct FsOptions {
  std::optional<bool> recursive;
  static constexpr const char* kRecordName = "FsOptions";
  static auto fields() { return std::make_tuple(field("recursive", &FsOptions::recursive)); }
};

struct FsArgs {
  std::string path;
  // Only mkdir looks at the options; the other file commands accept them and use the path alone.
  std::optional<FsOptions> options;
  static auto fields() { return std::make_tuple(field("path", &FsArgs::path), field("options", &FsArgs::options)); }
};

struct ShellOpenArgs {
  std::string path;
  std::optional<Json> with;  // refused when given: which program opens a link is the desktop's choice
  static auto fields() {
    return std::make_tuple(field("path", &ShellOpenArgs::path), field("with", &ShellOpenArgs::with));
  }
};

struct ExitArgs {
  std::optional<int32_t> code;
  static auto fields() { return std::make_tuple(field("code", &ExitArgs::code)); }
};

struct RidArgs {
  uint32_t rid = 0;
  static auto fields() { return std::make_tuple(field("rid", &RidArgs::rid)); }
};

struct CheckArgs {
  std::optional<double> timeout;  // milliseconds
  static auto fields() { return std::make_tuple(field("timeout", &CheckArgs::timeout)); }
};

struct DownloadArgs {
  uint32_t rid = 0;
  std::optional<Json> onEvent;  // the progress channel: a number, or a plain name
  std::optional<double> timeout;
  static auto fields() {
    return std::make_tuple(field("rid", &DownloadArgs::rid), field("onEvent", &DownloadArgs::onEvent),
                           field("timeout", &DownloadArgs::timeout));
  }
};

struct InstallArgs {
  // Must be the handle the package under bytesRid was downloaded for; install_update compares the
  // two.
  uint32_t updateRid = 0;
  uint32_t bytesRid = 0;
  static auto fields() {
    return std::make_tuple(field("updateRid", &InstallArgs::updateRid), field("bytesRid", &InstallArgs::bytesRid));
  }
};

// The length is counted in bytes: 256 pass, 257 do not, and an empty name is refused.
// "sync:done/1" passes, "a b" and "a.b" do not. The lambda takes unsigned char because
// std::isalnum is undefined for negative values, which a plain char may hold.
bool plain_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxEventName && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// `timeout` in milliseconds; absent gives the default.
Result<std::chrono::milliseconds> timeout_of(const std::optional<double>& value, std::string_view command,
                                             std::chrono::milliseconds fallback) {
  if (!value) return fallback;
  // Written as a negated >= so that NaN is refused too, since comparisons with NaN are false. The
  // upper bound is one day, and testing it before the cast keeps the value within int64_t.
  if (!(*value >= 0) || *value > 86'400'000.0) {
    return Err::invalid_input(Dispatcher::invalid_args_text(command, "timeout", "cần số mili giây từ 0 đến 86400000"));
  }
  // The cast drops the fraction: 1500.9 gives 1500 ms, and 0.5 gives 0.
  return std::chrono::milliseconds(static_cast<int64_t>(*value));
}

// The channel of a download's progress: a number, or a plain name; empty when the page gave none.
Result<std::string> channel_of(const std::optional<Json>& value, std::string_view command) {
  if (!value) return std::string();
  // 7 becomes "7". -1 and 7.5 match neither this test nor the next and are refused. An empty
  // string is refused by plain_name, so an empty result can only mean that no channel was given.
  if (value->is_number_integer() && value->get<int64_t>() >= 0) return std::to_string(value->get<int64_t>());
  if (value->is_string() && plain_name(value->get_ref<const std::string&>())) return value->get<std::string>();
  return Err::invalid_input(
      Dispatcher::invalid_args_text(command, "onEvent", "cần mã kênh (số hoặc tên gồm chữ, số, - _ : /)"));
}

// Bodies of these commands never need the application's state, and run on the task the call already has.
template <class Args, class Body>
CommandEntry service(std::string name, Body body) {
  // The entry keeps the body for as long as the table exists, so whatever the body captures must
  // live at least that long.
  return command<Args>(
      std::move(name), [body = std::move(body)](CommandContext&, const Args& a) { return body(a); }, State::None);
}

// Chosen when the call names no argument type, because Args of the other overload cannot be
// deduced. The body is wrapped so that it ignores the empty arguments.
template <class Body>
CommandEntry service(std::string name, Body body) {
  return service<NoArgs>(std::move(name), [body = std::move(body)](const NoArgs&) { return body(); });
}

}  // namespace

std::string channel_event_name(std::string_view id) { return std::string(id); }

// files_ is built from config_ and picked_, which works because the class declares both before it;
// members are initialised in declaration order, whatever the order written here.
ShellServices::ShellServices(AppHandle& app, ServiceKit kit, ShellServicesConfig config)
    : app_(app), kit_(std::move(kit)), config_(std::move(config)), files_(config_.folders, picked_) {
  // The command bodies hold `this`, so the object has to stay where it was built; its mutex member
  // already rules out copying and moving.
  for (auto& [name, table] : declare_services()) {
    services_.emplace(name, std::make_unique<Dispatcher>(std::move(table), app_));
  }
}

std::map<std::string, std::vector<CommandEntry>, std::less<>> ShellServices::declare_services() {
  // Capturing this reference by reference binds the lambdas to the constant itself, not to the
  // local name, so they stay valid after this function returns.
  const auto& identity = app_config::kAppIdentity;
  std::map<std::string, std::vector<CommandEntry>, std::less<>> out;
  out["app"] = {
      service("version", [&identity] { return std::string(identity.version); }),
      service("shell_version", [&identity] { return std::string(identity.version); }),
      service("name", [&identity] { return std::string(identity.product_name); }),
      service("identifier", [&identity] { return std::string(identity.identifier); }),
      // The executable is not packed by an installer of a known kind.
      service("bundle_type", [] { return nullptr; }),
      // The host never opens a second window.
      service("supports_multiple_windows", [] { return false; }),
  };
  out["window"] = {
      service("title", [this] { return config_.window_title; }),
  };
  // Both commands end in the same method; the text passed first only puts the right command name
  // into a refusal.
  out["event"] = {
      service<EmitArgs>("emit",
                        [this](const EmitArgs& a) { return emit_event("emit", a.event, a.payload.value_or(nullptr)); }),
      service<EmitArgs>(
          "emit_to", [this](const EmitArgs& a) { return emit_event("emit_to", a.event, a.payload.value_or(nullptr)); }),
  };
  out["dialog"] = {
      service<OpenArgs>("open", [this](const OpenArgs& a) { return open_dialog(open_options(a.options)); }),
      service<SaveArgs>("save", [this](const SaveArgs& a) { return save_dialog(save_options(a.options)); }),
      service<MessageDialogArgs>("message",
                                 [this](const MessageDialogArgs& a) -> Result<bool> {
                                   // The arguments become checked options first, so a refusal goes
                                   // back before a dialog is shown.
                                   auto options = message_options(a);
                                   if (!options) return options.err();
                                   return kit_.dialogs->message(*options);
                                 }),
  };
  // The bodies below do not look at the path themselves: they hand the page's text to files_,
  // which was given the configured folders and the picked paths.
  out["fs"] = {
      service<FsArgs>("exists", [this](const FsArgs& a) { return files_.exists(a.path); }),
      service<FsArgs>("stat", [this](const FsArgs& a) { return files_.stat(a.path); }),
      service<FsArgs>("lstat", [this](const FsArgs& a) { return files_.lstat(a.path); }),
      service<FsArgs>("read_dir", [this](const FsArgs& a) { return files_.read_dir(a.path); }),
      service<FsArgs>("read_file", [this](const FsArgs& a) { return files_.read_file(a.path); }),
      service<FsArgs>("read_text_file", [this](const FsArgs& a) { return files_.read_text_file(a.path); }),
      service<FsArgs>("mkdir",
                      [this](const FsArgs& a) -> Result<std::nullptr_t> {
                        // Missing options, a missing flag and an explicit false all pass false.
                        const bool recursive = a.options && a.options->recursive.value_or(false);
                        if (auto made = files_.mkdir(a.path, recursive); !made) return made.err();
                        return nullptr;
                      }),
  };
  out["shell"] = {
      service<ShellOpenArgs>("open", [this](const ShellOpenArgs& a) { return open_url(a.path, a.with); }),
  };
  out["process"] = {
      service<ExitArgs>("exit",
                        [this](const ExitArgs& a) {
                          // SelfProcess ends the process here, so the page gets no answer from it;
                          // the null below is reached with a process control that returns, such as
                          // the recording one. A missing code means 0.
                          kit_.process->exit(a.code.value_or(0));
                          return nullptr;
                        }),
      service("restart",
              [this]() -> Result<std::nullptr_t> {
                // Logged beforehand, because a successful restart replaces the process image and
                // nothing after it runs.
                log_line(kLogTag, "Khởi động lại ứng dụng theo yêu cầu của giao diện");
                if (auto restarted = kit_.process->restart(); !restarted) return restarted.err();
                return nullptr;
              }),
  };
  out["resources"] = {
      service<RidArgs>("close", [this](const RidArgs& a) { return close_resource(a.rid); }),
  };
  out["updater"] = {
      service<CheckArgs>("check",
                         [this](const CheckArgs& a) -> Result<Json> {
                           auto timeout = timeout_of(a.timeout, "check", kDefaultCheckTimeout);
                           if (!timeout) return timeout.err();
                           return check_update(*timeout);
                         }),
      service<DownloadArgs>("download",
                            [this](const DownloadArgs& a) -> Result<uint32_t> {
                              auto timeout = timeout_of(a.timeout, "download", kDefaultDownloadTimeout);
                              if (!timeout) return timeout.err();
                              // The channel is checked before the transfer starts, so a bad name
                              // costs no download.
                              auto channel = channel_of(a.onEvent, "download");
                              if (!channel) return channel.err();
                              return download_update(a.rid, *channel, *timeout);
                            }),
      service<InstallArgs>("install", [this](const InstallArgs& a) { return install_update(a.updateRid, a.bytesRid); }),
      service<DownloadArgs>("download_and_install",
                            [this](const DownloadArgs& a) -> Result<Json> {
                              auto timeout = timeout_of(a.timeout, "download_and_install", kDefaultDownloadTimeout);
                              if (!timeout) return timeout.err();
                              auto channel = channel_of(a.onEvent, "download_and_install");
                              if (!channel) return channel.err();
                              // The value is the handle of the stored package, not a size.
                              auto bytes = download_update(a.rid, *channel, *timeout);
                              if (!bytes) return bytes.err();
                              auto installed = install_update(a.rid, *bytes);
                              // The page never learns this package handle, so the entry is dropped
                              // here whether or not the installation succeeded; otherwise the
                              // package would stay in memory as long as this object. The offer's
                              // handle remains, so the page can try again. The lock is taken only
                              // now because the two calls above lock the same non-recursive mutex
                              // themselves.
                              std::lock_guard lock(mu_);
                              resources_.erase(*bytes);
                              return installed;
                            }),
  };
  // An installation without a feed or a signing key has no updates: a check says so, with the code of what this
  // installation lacks beside it, so the page's silent check stays silent and a manual one shows why. (Without a
  // check there is no update to download or install.)
  if (!updater::updates_set_up(config_.updater)) {
    for (CommandEntry& entry : out["updater"]) {
      if (entry.name != "check") continue;
      entry.glue = [](CommandContext&, const CallArgs& call) {
        CheckArgs a{};
        records::from_checked(call.all(), a);
        // A bad timeout such as -5 is still refused with the usual text, ahead of the answer about
        // missing updates.
        if (auto timeout = timeout_of(a.timeout, "check", kDefaultCheckTimeout); !timeout) {
          return Reply::reject(timeout.err());
        }
        return Reply::not_in_this_build(updater::kNoEndpointsText);
      };
    }
  }
  return out;
}

const std::vector<CommandEntry>& ShellServices::declared(std::string_view service) const {
  // The function returns a reference, so an unknown service needs an empty table that outlives the
  // call.
  static const std::vector<CommandEntry> kNone;
  auto it = services_.find(service);
  return it == services_.end() ? kNone : it->second->table();
}

void ShellServices::call(front_door::ServiceCall call, Responder respond) {
  // The task may run after the caller has returned, so it owns the call and the responder. It
  // holds `this` as a bare pointer: this object must outlive the calls submitted through it.
  app_.runtime.tasks.submit([this, call = std::move(call), respond = std::move(respond)] { respond(run(call)); });
}

Reply ShellServices::run(const front_door::ServiceCall& call) {
  auto it = services_.find(call.service);
  // An unknown service and an unknown command both end as null here and get the same kind of
  // answer.
  const CommandEntry* decl = it == services_.end() ? nullptr : it->second->find(call.command);
  // Only granted names come this far: a granted command that no service here declares has no counterpart in this
  // build.
  if (!decl) return Reply::not_in_this_build(front_door::service_not_in_this_build_text(call.service, call.command));
  return it->second->run(*decl, CallPayload{.args = call.args});
}

Result<Json> ShellServices::emit_event(std::string_view command, const std::string& event, const Json& payload) {
  // The page picks this name freely, so it is tested before the event goes out; "" and "a b" are
  // refused and nothing is emitted.
  if (!plain_name(event)) {
    return Err::invalid_input(
        Dispatcher::invalid_args_text(command, "event", "tên sự kiện chỉ gồm chữ, số và - / : _"));
  }
  app_.events.emit(event, payload);
  return Json(nullptr);
}

Result<Json> ShellServices::open_dialog(const OpenDialogOptions& options) {
  auto paths = kit_.dialogs->open(options);
  if (!paths) return paths.err();
  // Paths are registered before the reply is made, so a file command that the page sends on
  // receiving the answer already finds them. Folders go only to the picked paths; files are also
  // offered to the program's own commands.
  for (const std::string& path : *paths) {
    if (options.directory) {
      picked_->add_folder(path, options.recursive);
    } else {
      picked_->add_file(path);
      // The user chose this file: the commands may take it in.
      app_.open_choices->add(path);
    }
  }
  // Has to come before front(), which is undefined on an empty vector.
  if (paths->empty()) return Json(nullptr);
  // The reply's shape follows the option, not the count: one chosen file "/a" gives ["/a"] with
  // `multiple` and "/a" without it.
  if (options.multiple) return Json(*paths);
  return Json(paths->front());
}

Result<Json> ShellServices::save_dialog(const SaveDialogOptions& options) {
  auto path = kit_.dialogs->save(options);
  if (!path) return path.err();
  // Two layers: the outer result carries a dialog that failed, the inner optional is empty when no
  // path came back, which the page sees as null.
  if (!*path) return Json(nullptr);
  picked_->add_file(**path);
  // The dialog asked before naming an existing file: the commands may replace this one.
  app_.save_choices->add(**path);
  return Json(**path);
}

Result<Json> ShellServices::open_url(const std::string& url, const std::optional<Json>& with) {
  // Which program opens it is the desktop's choice, never the page's.
  if (with) return Err::invalid_input(Dispatcher::invalid_args_text("open", "with", "không được chọn chương trình mở"));
  // Tested before the opener sees the address, so a refused one does not reach the desktop.
  if (!shell_open_admits(url)) {
    return Err::invalid_input("Không mở địa chỉ này: chỉ mở được liên kết http, https, mailto và tel (" + url + ")");
  }
  if (auto opened = kit_.opener->open(url); !opened) return opened.err();
  return Json(nullptr);
}

Result<Json> ShellServices::close_resource(uint32_t rid) {
  std::lock_guard lock(mu_);
  // Erasing drops only the table's share. A download or install that has already looked the
  // resource up holds its own shared_ptr and runs to its end. Closing the same handle twice gives
  // the error the second time.
  if (resources_.erase(rid) == 0)
    return Err::not_found(fmt::format("Mã tài nguyên {} không tồn tại hoặc đã đóng", rid));
  return Json(nullptr);
}

uint32_t ShellServices::add_resource(Resource resource) {
  std::lock_guard lock(mu_);
  // The number is taken and the entry stored under one lock, so concurrent tasks get different
  // handles. Closing does not free a number: after a check got 1 and its download 2, closing 1
  // makes the next handle 3.
  uint32_t rid = next_rid_++;
  resources_.emplace(rid, std::make_shared<const Resource>(std::move(resource)));
  return rid;
}

// The returned pointer keeps the resource alive after the lock is released and after a close. The
// contents are const, so callers read them without the lock. Null means that the handle is not in
// the table.
std::shared_ptr<const ShellServices::Resource> ShellServices::find_resource(uint32_t rid) {
  std::lock_guard lock(mu_);
  auto it = resources_.find(rid);
  return it == resources_.end() ? nullptr : it->second;
}

Result<Json> ShellServices::check_update(std::chrono::milliseconds timeout) {
  auto offer = updater::check_for_update(config_.updater, timeout);
  if (!offer) return offer.err();
  // No error and no offer: the page gets null.
  if (!*offer) return Json(nullptr);
  // A reference into `offer`, whose contents are moved away below. The JSON fields must therefore
  // be filled before add_resource is called.
  const updater::UpdateOffer& found = **offer;
  Json handle{{"currentVersion", found.current_version},
              {"version", found.version},
              {"date", found.date ? Json(*found.date) : Json(nullptr)},
              {"body", found.body ? Json(*found.body) : Json(nullptr)},
              {"rawJson", found.raw_json}};
  handle["rid"] = add_resource(std::move(**offer));
  return handle;
}

Result<uint32_t> ShellServices::download_update(uint32_t update_rid, const std::string& channel,
                                                std::chrono::milliseconds timeout) {
  auto resource = find_resource(update_rid);
  // The handle of a downloaded package yields null here, so a handle of the wrong kind is reported
  // like an unknown one. The pointer refers into `resource`, which has to stay in scope through
  // the download.
  const auto* offer = resource ? std::get_if<updater::UpdateOffer>(resource.get()) : nullptr;
  if (!offer) return Err::not_found(fmt::format("Mã bản cập nhật {} không tồn tại hoặc đã đóng", update_rid));

  std::string event = channel.empty() ? std::string() : channel_event_name(channel);
  // The callback borrows the local `event`, so it may be used only until this call returns.
  auto package = updater::download_update(config_.updater, *offer, timeout, [this, &event](const Json& message) {
    // Without a channel the progress messages are dropped and the download goes on.
    if (!event.empty()) app_.events.emit(event, message);
  });
  if (!package) return package.err();
  // The offer's number is stored beside the package, as install_update relies on it.
  return add_resource(Downloaded{update_rid, std::move(package.value())});
}

Result<Json> ShellServices::install_update(uint32_t update_rid, uint32_t bytes_rid) {
  auto resource = find_resource(bytes_rid);
  const auto* downloaded = resource ? std::get_if<Downloaded>(resource.get()) : nullptr;
  // With offer 1 and its package 2, install(1, 2) passes. install(3, 2) fails because the package
  // belongs to offer 1, and the swapped install(2, 1) fails because handle 1 holds an offer, not a
  // package.
  if (!downloaded || downloaded->update_rid != update_rid) {
    return Err::not_found(fmt::format("Không có gói đã tải và đã xác minh chữ ký cho bản cập nhật {}", update_rid));
  }
  // Runs without the lock, as `resource` keeps the package alive. The package stays in the table
  // afterwards, so a failed installation can be repeated with the same handles.
  if (auto installed = updater::install_update(config_.updater, downloaded->package); !installed) {
    return installed.err();
  }
  log_line(kLogTag, "Đã cài bản cập nhật vào " + config_.updater.executable.string());
  return Json(nullptr);
}

}  // namespace sokara::shell_services

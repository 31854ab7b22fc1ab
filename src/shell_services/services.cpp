#include "shell_services/services.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <exception>

#include "app_config/identity.h"
#include "core/log.h"
#include "shell_services/addresses.h"

namespace sokara::shell_services {

namespace {

using namespace std::chrono_literals;

constexpr const char* kLogTag = "shell";
constexpr auto kDefaultCheckTimeout = std::chrono::milliseconds(30s);
constexpr auto kDefaultDownloadTimeout = std::chrono::milliseconds(30min);
// Event and channel names: short and plain, so a page cannot spell anything else with them.
constexpr size_t kMaxEventName = 256;

const Json& member(const Json& args, const char* key) {
  static const Json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find(key);
  return it == args.end() ? kNull : *it;
}

Result<uint32_t> read_rid(const Json& args, const char* key, std::string_view command) {
  const Json& value = member(args, key);
  if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > int64_t{UINT32_MAX}) {
    return Err{Dispatcher::invalid_args_text(command, key, "cần một mã tài nguyên (số nguyên không âm)")};
  }
  return static_cast<uint32_t>(value.get<int64_t>());
}

// `timeout` in milliseconds; absent or null gives the default.
Result<std::chrono::milliseconds> read_timeout(const Json& args, std::string_view command,
                                               std::chrono::milliseconds fallback) {
  const Json& value = member(args, "timeout");
  if (value.is_null()) return fallback;
  if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 86'400'000.0) {
    return Err{Dispatcher::invalid_args_text(command, "timeout", "cần số mili giây từ 0 đến 86400000")};
  }
  return std::chrono::milliseconds(static_cast<int64_t>(value.get<double>()));
}

bool plain_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxEventName && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// The channel of a download's progress: a number, or a plain name.
Result<std::string> read_channel(const Json& args, std::string_view command) {
  const Json& value = member(args, "onEvent");
  if (value.is_null()) return std::string();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return std::to_string(value.get<int64_t>());
  if (value.is_string() && plain_name(value.get_ref<const std::string&>())) return value.get<std::string>();
  return Err{Dispatcher::invalid_args_text(command, "onEvent", "cần mã kênh (số hoặc tên gồm chữ, số, - _ : /)")};
}

}  // namespace

std::string channel_event_name(std::string_view id) { return std::string(id); }

ShellServices::ShellServices(AppHandle& app, ServiceKit kit, ShellServicesConfig config)
    : app_(app), kit_(std::move(kit)), config_(std::move(config)), files_(config_.folders, picked_) {}

void ShellServices::call(front_door::ServiceCall call, Responder respond) {
  app_.runtime.tasks.submit([this, call = std::move(call), respond = std::move(respond)] {
    Reply reply;
    try {
      reply = run(call);
    } catch (const std::exception& e) {
      log_line(kLogTag, fmt::format("{} gặp lỗi: {}", call.name, e.what()));
      reply = Reply::reject(fmt::format("Lệnh {} gặp lỗi nghiêm trọng và đã dừng: {}", call.name, e.what()));
    }
    respond(reply);
  });
}

Reply ShellServices::run(const front_door::ServiceCall& call) {
  const std::string& service = call.service;
  const std::string& command = call.command;
  std::optional<Result<Json>> result;
  if (service == "app") {
    result = app_info(command);
  } else if (service == "window" && command == "title") {
    result = Json(config_.window_title);
  } else if (service == "event" && (command == "emit" || command == "emit_to")) {
    result = emit_event(command, call.args);
  } else if (service == "dialog") {
    result = dialog(command, call.args);
  } else if (service == "fs" && FileAccess::has(command)) {
    result = files_.run(command, call.args);
  } else if (service == "shell" && command == "open") {
    result = open_url(call.args);
  } else if (service == "process") {
    result = process(command, call.args);
  } else if (service == "resources" && command == "close") {
    result = close_resource(call.args);
  } else if (service == "updater") {
    result = update(command, call.args);
  }
  if (!result) return Reply::reject(Dispatcher::not_found_text(command));
  if (!*result) return Reply::reject(result->error());
  return Reply::resolve_json(write_json(result->value()));
}

Result<Json> ShellServices::app_info(const std::string& command) {
  const auto& identity = app_config::kAppIdentity;
  if (command == "version" || command == "shell_version") return Json(identity.version);
  if (command == "name") return Json(identity.product_name);
  if (command == "identifier") return Json(identity.identifier);
  // The executable is not packed by an installer of a known kind.
  if (command == "bundle_type") return Json(nullptr);
  // The host never opens a second window.
  if (command == "supports_multiple_windows") return Json(false);
  return Err{Dispatcher::not_found_text(command)};
}

Result<Json> ShellServices::emit_event(const std::string& command, const Json& args) {
  const Json& event = member(args, "event");
  if (!event.is_string() || !plain_name(event.get_ref<const std::string&>())) {
    return Err{Dispatcher::invalid_args_text(command, "event", "tên sự kiện chỉ gồm chữ, số và - / : _")};
  }
  app_.events.emit(event.get<std::string>(), member(args, "payload"));
  return Json(nullptr);
}

Result<Json> ShellServices::dialog(const std::string& command, const Json& args) {
  if (command == "open") {
    auto options = read_open_options(args);
    if (!options) return options.err();
    auto paths = kit_.dialogs->open(*options);
    if (!paths) return paths.err();
    for (const std::string& path : *paths) {
      if (options->directory) {
        picked_->add_folder(path, options->recursive);
      } else {
        picked_->add_file(path);
      }
    }
    if (paths->empty()) return Json(nullptr);
    if (options->multiple) return Json(*paths);
    return Json(paths->front());
  }
  if (command == "save") {
    auto options = read_save_options(args);
    if (!options) return options.err();
    auto path = kit_.dialogs->save(*options);
    if (!path) return path.err();
    if (!*path) return Json(nullptr);
    picked_->add_file(**path);
    return Json(**path);
  }
  if (command == "message") {
    auto options = read_message_options(args);
    if (!options) return options.err();
    auto accepted = kit_.dialogs->message(*options);
    if (!accepted) return accepted.err();
    return Json(*accepted);
  }
  return Err{Dispatcher::not_found_text(command)};
}

Result<Json> ShellServices::open_url(const Json& args) {
  const Json& path = member(args, "path");
  if (!path.is_string()) return Err{Dispatcher::invalid_args_text("open", "path", "cần địa chỉ cần mở dạng chuỗi")};
  // Which program opens it is the desktop's choice, never the page's.
  if (!member(args, "with").is_null())
    return Err{Dispatcher::invalid_args_text("open", "with", "không được chọn chương trình mở")};
  const std::string& url = path.get_ref<const std::string&>();
  if (!shell_open_admits(url)) {
    return Err{"Không mở địa chỉ này: chỉ mở được liên kết http, https, mailto và tel (" + url + ")"};
  }
  if (auto opened = kit_.opener->open(url); !opened) return opened.err();
  return Json(nullptr);
}

Result<Json> ShellServices::process(const std::string& command, const Json& args) {
  if (command == "exit") {
    const Json& code = member(args, "code");
    if (!code.is_null() && !code.is_number_integer())
      return Err{Dispatcher::invalid_args_text("exit", "code", "cần một số nguyên")};
    kit_.process->exit(code.is_null() ? 0 : static_cast<int>(code.get<int64_t>()));
    return Json(nullptr);
  }
  if (command == "restart") {
    log_line(kLogTag, "Khởi động lại ứng dụng theo yêu cầu của giao diện");
    if (auto restarted = kit_.process->restart(); !restarted) return restarted.err();
    return Json(nullptr);
  }
  return Err{Dispatcher::not_found_text(command)};
}

Result<Json> ShellServices::close_resource(const Json& args) {
  auto rid = read_rid(args, "rid", "close");
  if (!rid) return rid.err();
  std::lock_guard lock(mu_);
  if (resources_.erase(*rid) == 0) return Err{fmt::format("Mã tài nguyên {} không tồn tại hoặc đã đóng", *rid)};
  return Json(nullptr);
}

uint32_t ShellServices::add_resource(Resource resource) {
  std::lock_guard lock(mu_);
  uint32_t rid = next_rid_++;
  resources_.emplace(rid, std::make_shared<const Resource>(std::move(resource)));
  return rid;
}

std::shared_ptr<const ShellServices::Resource> ShellServices::find_resource(uint32_t rid) {
  std::lock_guard lock(mu_);
  auto it = resources_.find(rid);
  return it == resources_.end() ? nullptr : it->second;
}

Result<Json> ShellServices::update(const std::string& command, const Json& args) {
  if (command == "check") return check_update(args);
  if (command == "download") {
    auto rid = read_rid(args, "rid", "download");
    if (!rid) return rid.err();
    auto bytes = download_update(*rid, args, "download");
    if (!bytes) return bytes.err();
    return Json(*bytes);
  }
  if (command == "install") {
    auto update_rid = read_rid(args, "updateRid", "install");
    if (!update_rid) return update_rid.err();
    auto bytes_rid = read_rid(args, "bytesRid", "install");
    if (!bytes_rid) return bytes_rid.err();
    return install_update(*update_rid, *bytes_rid);
  }
  if (command == "download_and_install") {
    auto rid = read_rid(args, "rid", "download_and_install");
    if (!rid) return rid.err();
    auto bytes = download_update(*rid, args, "download_and_install");
    if (!bytes) return bytes.err();
    auto installed = install_update(*rid, *bytes);
    std::lock_guard lock(mu_);
    resources_.erase(*bytes);
    return installed;
  }
  return Err{Dispatcher::not_found_text(command)};
}

Result<Json> ShellServices::check_update(const Json& args) {
  auto timeout = read_timeout(args, "check", kDefaultCheckTimeout);
  if (!timeout) return timeout.err();
  auto offer = updater::check_for_update(config_.updater, *timeout);
  if (!offer) return offer.err();
  if (!*offer) return Json(nullptr);
  const updater::UpdateOffer& found = **offer;
  Json handle{{"currentVersion", found.current_version},
              {"version", found.version},
              {"date", found.date ? Json(*found.date) : Json(nullptr)},
              {"body", found.body ? Json(*found.body) : Json(nullptr)},
              {"rawJson", found.raw_json}};
  handle["rid"] = add_resource(std::move(**offer));
  return handle;
}

Result<uint32_t> ShellServices::download_update(uint32_t update_rid, const Json& args, const char* command) {
  auto timeout = read_timeout(args, command, kDefaultDownloadTimeout);
  if (!timeout) return timeout.err();
  auto channel = read_channel(args, command);
  if (!channel) return channel.err();
  auto resource = find_resource(update_rid);
  const auto* offer = resource ? std::get_if<updater::UpdateOffer>(resource.get()) : nullptr;
  if (!offer) return Err{fmt::format("Mã bản cập nhật {} không tồn tại hoặc đã đóng", update_rid)};

  std::string event = channel->empty() ? std::string() : channel_event_name(*channel);
  auto package = updater::download_update(config_.updater, *offer, *timeout, [this, &event](const Json& message) {
    if (!event.empty()) app_.events.emit(event, message);
  });
  if (!package) return package.err();
  return add_resource(Downloaded{update_rid, std::move(package.value())});
}

Result<Json> ShellServices::install_update(uint32_t update_rid, uint32_t bytes_rid) {
  auto resource = find_resource(bytes_rid);
  const auto* downloaded = resource ? std::get_if<Downloaded>(resource.get()) : nullptr;
  if (!downloaded || downloaded->update_rid != update_rid) {
    return Err{fmt::format("Không có gói đã tải và đã xác minh chữ ký cho bản cập nhật {}", update_rid)};
  }
  if (auto installed = updater::install_update(config_.updater, downloaded->package); !installed) {
    return installed.err();
  }
  log_line(kLogTag, "Đã cài bản cập nhật vào " + config_.updater.executable.string());
  return Json(nullptr);
}

}  // namespace sokara::shell_services

#include "shell_services/stand_ins.h"

#include <cstdlib>
#include <system_error>

#include "app_config/identity.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/service_endpoints.h"

namespace sokara::shell_services {

std::optional<ServiceKit> stand_in_kit_from_environment() {
  const char* folder_text = std::getenv(kStandInsVariable);
  if (!folder_text || !*folder_text) return std::nullopt;
  std::filesystem::path folder(folder_text);
  // With an error_code, a folder that cannot be created does not throw, and the kit is still
  // returned.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  log_line("shell", "Dịch vụ vỏ dùng bản thay thế kiểm thử ($" + std::string(kStandInsVariable) + "=" +
                        folder.string() + "): hộp thoại, mở liên kết, thoát và khởi động lại chỉ được ghi lại");
  return ServiceKit{
      .dialogs = std::make_shared<QueuedDialogs>(folder / "dialog-answers.json", folder / "dialogs.jsonl"),
      .opener = std::make_shared<RecordingUrlOpener>(folder / "opened-urls.jsonl"),
      .process = std::make_shared<RecordingProcessControl>(folder / "process.log"),
  };
}

ShellServicesConfig services_config(const AppHandle& app, const std::filesystem::path& executable) {
  ShellServicesConfig config;
  // The application's own data folder wins; one is resolved only when that is empty, and a failure
  // leaves the path empty.
  config.folders.app_data = app.data_dir.empty() ? resolve_data_dir().value_or(std::filesystem::path()) : app.data_dir;
  config.folders.app_local_data = resolve_state_dir().value_or(std::filesystem::path());
  config.window_title = std::string(app_config::kMainWindow.title);
  config.updater.endpoint = updater::update_feed_url(service_backend_url(app.settings));
  config.updater.pubkey = app.settings.update_pubkey;
  config.updater.current_version = std::string(app_config::kAppIdentity.version);
  config.updater.targets = updater::default_update_targets();
  config.updater.executable = executable;
  return config;
}

}  // namespace sokara::shell_services

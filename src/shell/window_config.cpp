#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/app_handle.h"
#include "core/fs.h"
#include "core/paths.h"
#include "shell/window.h"

namespace sokara::shell {

Result<WindowConfig> main_window_config(const AppHandle& app) {
  auto state_dir = resolve_state_dir();
  // The window opens before the setup step resolves the data folder; both follow the same rule. Without one the
  // setup step stops the process anyway.
  auto data_dir = app.data_dir.empty() ? resolve_data_dir() : std::optional(app.data_dir);
  if (!state_dir) return Err::failed("Không tìm thấy thư mục trạng thái cho hồ sơ trình duyệt của cửa sổ");
  WindowConfig config;
  config.frontend = &app_config::embedded_frontend();
  // Decoded while the window's libraries load and its web view starts, before the page asks for them.
  config.prefetch = app_config::FrontendPrefetch::start(*config.frontend, app.runtime.blocking);
  config.profile_dir = *state_dir;
  config.asset_scope = app_config::make_asset_scope({.app_data = data_dir.value_or(std::filesystem::path()),
                                                     .app_local_data = *state_dir,
                                                     .resource = app.resource_dir});
  config.opener = std::make_shared<shell_services::XdgUrlOpener>();
  if (const char* snapshot = std::getenv("SOKARA_WINDOW_SNAPSHOT"); snapshot && *snapshot) {
    config.snapshot_file = snapshot;
    if (const char* open = std::getenv("SOKARA_WINDOW_SNAPSHOT_OPEN")) config.snapshot_open = open;
    if (const char* until = std::getenv("SOKARA_WINDOW_SNAPSHOT_UNTIL")) config.snapshot_until = until;
    if (const char* script = std::getenv("SOKARA_WINDOW_SNAPSHOT_SCRIPT"); script && *script) {
      auto text = read_file(script);
      if (!text) return Err::failed("Không đọc được tệp kịch bản thử của cửa sổ: " + text.error());
      config.snapshot_script = *text;
    }
    // The test run may open the window at another size ("1024x680"), never below its limits.
    if (const char* size = std::getenv("SOKARA_WINDOW_SNAPSHOT_SIZE"); size && *size) {
      unsigned width = 0, height = 0;
      if (std::sscanf(size, "%ux%u", &width, &height) == 2) {
        config.window.width = std::max<double>(width, config.window.min_width);
        config.window.height = std::max<double>(height, config.window.min_height);
      }
    }
  }
  return config;
}

}  // namespace sokara::shell

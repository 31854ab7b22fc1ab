/*
 * Fills a PortalEnv from the app handle; a stop flag, when given, is shared by the sidecar
 * configuration, the sleeper and the environment.
 */
#include "tax_portal/portal_env.h"

#include <thread>

namespace sokara::tax_portal {

void sleep_for(std::chrono::milliseconds duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

PortalEnv portal_env(AppHandle& app, std::shared_ptr<StopFlag> stop) {
  std::optional<std::filesystem::path> data_dir;
  if (!app.data_dir.empty()) data_dir = app.data_dir;
  PortalEnv env{.sidecar = sidecar_config(app.resource_dir, data_dir),
                .events = app.events,
                .tasks = &app.runtime.tasks,
                .stop = nullptr};
  if (stop) {
    env.sidecar.stop = stop;
    env.sleep = [stop](std::chrono::milliseconds duration) { stop->wait_for(duration); };
    // Moved last because the two lines above still copy the pointer.
    env.stop = std::move(stop);
  }
  return env;
}

}  // namespace sokara::tax_portal

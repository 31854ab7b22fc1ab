#include "db/init_database.h"

namespace sokara {

Result<std::shared_ptr<AppState>> init_database(AppHandle& app) {
  auto state = std::make_shared<AppState>();
  state->data_dir = app.data_dir;
  return state;
}

}  // namespace sokara

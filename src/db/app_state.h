// The one state object shared by all command tasks, built by init_database and never replaced.
#pragma once

#include <filesystem>
#include <string>

namespace sokara {

struct AppState {
  std::filesystem::path data_dir;
};

}  // namespace sokara

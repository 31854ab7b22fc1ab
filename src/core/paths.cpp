#include "core/paths.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace sokara {

namespace fs = std::filesystem;

static std::optional<fs::path> xdg_dir(const char* var, const char* home_suffix) {
  const char* v = std::getenv(var);
  if (v && *v && fs::path(v).is_absolute()) return fs::path(v) / kAppIdentifier;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return fs::path(home) / home_suffix / kAppIdentifier;
}

std::optional<fs::path> resolve_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<fs::path> resolve_state_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

fs::path resolve_resource_dir() {
  if (const char* v = std::getenv("SOKARA_RESOURCE_DIR"); v && *v) return v;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path dir = exe.parent_path();
    for (fs::path candidate : {dir / "resources", dir.parent_path() / "share" / "sokara"}) {
      if (fs::is_directory(candidate, ec)) return candidate;
    }
  }
  return fs::path(SOKARA_SOURCE_DIR) / "resources";
}

}  // namespace sokara

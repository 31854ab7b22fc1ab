#include "core/chosen_paths.h"

#include <system_error>

namespace sokara {

namespace fs = std::filesystem;

namespace {

// The key of a chosen path: its folder with links resolved, then its name.
fs::path choice_key(const fs::path& path) {
  if (!path.is_absolute()) return {};
  const fs::path normal = path.lexically_normal();
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(normal.parent_path(), ec);
  if (ec) return normal;
  return folder / normal.filename();
}

}  // namespace

void ChosenPaths::add(const fs::path& chosen) {
  fs::path key = choice_key(chosen);
  if (key.empty()) return;
  std::lock_guard lock(mu_);
  chosen_.insert(std::move(key));
}

bool ChosenPaths::contains(const fs::path& path) const {
  const fs::path key = choice_key(path);
  if (key.empty()) return false;
  std::lock_guard lock(mu_);
  return chosen_.count(key) > 0;
}

}  // namespace sokara

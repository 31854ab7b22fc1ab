#include "core/paths.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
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

namespace {

// The home folder of the user-facing folders.
fs::path user_home() {
  for (const char* var : {"USERPROFILE", "HOME"}) {
    if (const char* v = std::getenv(var); v && *v) return v;
  }
  return ".";
}

// The folder a user-dirs.dirs value names: "$HOME/Tải xuống" or "/an/absolute/path" in double quotes, a backslash
// taking the next character as it is. None for any other form, or for home itself (the folder switched off).
std::optional<fs::path> user_dirs_value(std::string_view value, const fs::path& home) {
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  value.remove_prefix(1);
  std::string text;
  bool closed = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      text += value[++i];
    } else if (value[i] == '"') {
      closed = true;
      break;
    } else {
      text += value[i];
    }
  }
  if (!closed) return std::nullopt;
  fs::path dir;
  if (std::string_view(text).starts_with("$HOME")) {
    std::string_view rest = std::string_view(text).substr(5);
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    while (rest.starts_with('/')) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    dir = home / fs::path(std::string(rest));
  } else if (text.starts_with('/')) {
    dir = fs::path(text);
  } else {
    return std::nullopt;
  }
  dir = dir.lexically_normal();
  if (!dir.has_filename()) dir = dir.parent_path();
  if (dir == home.lexically_normal() || dir == fs::path("/")) return std::nullopt;
  return dir;
}

}  // namespace

fs::path resolve_download_dir() {
  const fs::path home = user_home();
  fs::path config;
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v && fs::path(v).is_absolute()) {
    config = v;
  } else {
    config = home / ".config";
  }
  // The file is a few lines; a larger one is no desktop's and is not read past this.
  constexpr std::size_t kMaxBytes = 64 * 1024;
  std::ifstream in(config / "user-dirs.dirs", std::ios::binary);
  std::string text(kMaxBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(in ? text.size() : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  std::optional<fs::path> named;
  auto skip_blanks = [](std::string_view& l) {
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
  };
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string_view l(text.data() + from, end - from);
    from = end + 1;
    skip_blanks(l);
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";
    if (!l.starts_with(kKey)) continue;
    l.remove_prefix(kKey.size());
    skip_blanks(l);
    if (!l.starts_with('=')) continue;
    l.remove_prefix(1);
    skip_blanks(l);
    // The last line naming the folder counts, as when the file is sourced by a shell.
    if (auto dir = user_dirs_value(l, home)) named = std::move(dir);
  }
  return named ? *named : home / "Downloads";
}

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

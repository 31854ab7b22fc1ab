/*
 * Cuts a suggested name to a bare file name by text alone; separately probes the disk for a free
 * path.
 */
#include "shell/downloads.h"

#include <fmt/format.h>

#include <system_error>

namespace sokara::shell {

namespace fs = std::filesystem;

std::string safe_download_name(std::string_view suggested) {
  if (auto sep = suggested.find_last_of("/\\"); sep != std::string_view::npos) suggested.remove_prefix(sep + 1);
  std::string name;
  for (char c : suggested) {
    // Uncast, UTF-8 bytes above 0x7f would be negative where char is signed, and be lost.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
  }
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

fs::path unique_download_path(const fs::path& dir, std::string_view name) {
  std::string_view stem = name, ext;
  // "a.tar.gz" becomes "a.tar (1).gz"; ".bashrc" stays whole and becomes ".bashrc (1)".
  if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  std::error_code ec;
  fs::path candidate = dir / std::string(name);
  // Links are not followed, so a dangling one also counts as taken.
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    candidate = dir / fmt::format("{} ({}){}", stem, n, ext);
  }
  return candidate;
}

}  // namespace sokara::shell

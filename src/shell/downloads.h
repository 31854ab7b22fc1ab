// Where a download of the page lands: the user's Downloads folder, under a name no file there uses yet.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sokara::shell {

// The name a download may take from the page's suggestion: its last path component ("/" and "\" both separate),
// without control characters; "download" when nothing usable remains ("", ".", "..").
std::string safe_download_name(std::string_view suggested);

// `dir / name` when nothing exists there, else "stem (1).ext", "stem (2).ext", ... (the extension is the part
// from the last "." of a name that does not start with it).
std::filesystem::path unique_download_path(const std::filesystem::path& dir, std::string_view name);

}  // namespace sokara::shell

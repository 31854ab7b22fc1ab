// The folders of an installation, resolved from the XDG variables as the desktop expects.
#pragma once

#include <filesystem>
#include <optional>

namespace sokara {

// The application identifier joined onto the user folders.
inline constexpr const char* kAppIdentifier = "com.sokara.app";

// $XDG_DATA_HOME (or ~/.local/share) joined with the identifier; none when neither it nor HOME is set.
std::optional<std::filesystem::path> resolve_data_dir();

// $XDG_STATE_HOME (or ~/.local/state) joined with the identifier: state that must outlive a cache clean-up but is
// not the user's data, such as the web view's profile. None when neither it nor HOME is set.
std::optional<std::filesystem::path> resolve_state_dir();

// The user's download folder as the desktop names it, as `xdg-user-dir DOWNLOAD` reads it: XDG_DOWNLOAD_DIR of
// user-dirs.dirs in $XDG_CONFIG_HOME (or ~/.config), "$HOME/..." or an absolute path ("~/Tải xuống" on a
// Vietnamese desktop); else ~/Downloads. Home is $USERPROFILE, else $HOME, else the current folder. The folder is
// neither created nor checked.
std::filesystem::path resolve_download_dir();

// The installed resources: `resources/` beside the executable's folder or its parent's `share/sokara`,
// else the source tree's `resources/` of a build. $SOKARA_RESOURCE_DIR overrides.
std::filesystem::path resolve_resource_dir();

}  // namespace sokara

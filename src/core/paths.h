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

// The installed resources: `resources/` beside the executable's folder or its parent's `share/sokara`,
// else the source tree's `resources/` of a build. $SOKARA_RESOURCE_DIR overrides.
std::filesystem::path resolve_resource_dir();

}  // namespace sokara

// Which shell services ("plugin:service|command") a window may call.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::front_door {

// One allowed service command for the windows whose label equals `window`.
struct PluginGrant {
  std::string_view command;  // the full name, e.g. "plugin:app|version"
  std::string_view window;   // a window label, e.g. "main"
};

// The grants of this build: no shell service is built yet, so none.
std::span<const PluginGrant> plugin_grants();

// True for a name addressed to a shell service rather than to the command table.
bool is_plugin_call(std::string_view name);

// "Command {name} not allowed by ACL".
std::string acl_refusal_text(std::string_view name);

// Admits a "plugin:" call of the window `window_label` when a grant names the full command for that window;
// otherwise fails with the refusal text.
Status check_plugin_permission(std::string_view name, std::string_view window_label,
                               std::span<const PluginGrant> grants = plugin_grants());

}  // namespace sokara::front_door

#include "front_door/permissions.h"

#include <fmt/format.h>

namespace sokara::front_door {

std::span<const PluginGrant> plugin_grants() { return {}; }

bool is_plugin_call(std::string_view name) { return name.starts_with("plugin:"); }

std::string acl_refusal_text(std::string_view name) { return fmt::format("Command {} not allowed by ACL", name); }

Status check_plugin_permission(std::string_view name, std::string_view window_label,
                               std::span<const PluginGrant> grants) {
  // The full name is looked up, so a name with a second "|" never matches a grant.
  for (const auto& grant : grants) {
    if (grant.command == name && grant.window == window_label) return Status::Ok();
  }
  return Err{acl_refusal_text(name)};
}

}  // namespace sokara::front_door

/*
 * Decides whether a page may make a call, from a grant table held as data. The compact rows are
 * expanded once, on first use, into a map from full command name to grants, with the scopes kept
 * beside it. A page's address is first classified as the application's own or remote; that origin,
 * with the window and web view labels, is then compared with the grants of the called name. The
 * check hands back the matching grants, so their scopes reach the caller.
 */
#include "front_door/permissions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace sokara::front_door {

namespace {

// One line of the table: these commands of one service, each granted `grants` times to the window "main" from
// local pages, without a scope.
struct GrantRow {
  std::string_view service;
  int grants;
  // The listed names live as long as kGrantRows because its rows are brace-initialised in place; a
  // row must not borrow the list of a shorter-lived one.
  std::initializer_list<std::string_view> commands;
};

// The granted commands. A command that several granted permissions name holds one grant per naming.
const GrantRow kGrantRows[] = {
    {"app",
     1,
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"}},
    {"dialog", 2, {"message", "open"}},
    {"dialog", 1, {"save"}},
    {"event", 1, {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     3,
     {"exists", "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next"}},
    {"fs", 2, {"fstat", "lstat", "open", "read", "seek", "stat", "watch", "unwatch"}},
    {"fs", 1, {"mkdir"}},
    {"image", 1, {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     1,
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", 1, {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", 1, {"exit", "restart"}},
    {"resources", 1, {"close"}},
    {"tray",
     1,
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", 1, {"check", "download", "download_and_install", "install"}},
    {"webview", 1, {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", 1, {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                   "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                   "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                   "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                   "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                   "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                   "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// The URL scope that travels with the second grant of "plugin:shell|open".
constexpr uint64_t kUrlScope = 1;
constexpr std::string_view kUrlScopeAllow[] = {"https://*",  "https://*/*", "http://*",
                                               "http://*/*", "mailto:*",    "tel:*"};
// The file-system scope of every "fs" command.
constexpr std::string_view kFsScopeAllow[] = {"$APPDATA", "$APPDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**"};

constexpr std::string_view kMainWindow = "main";

// The web view list stays empty and matches nothing, so these grants apply through the window
// label alone.
CommandGrant main_window_grant(std::optional<uint64_t> scope = std::nullopt) {
  return CommandGrant{
      .windows = {std::string(kMainWindow)}, .webviews = {}, .local = true, .remote_pattern = {}, .scope = scope};
}

GrantTable build_table() {
  GrantTable table;
  for (const GrantRow& row : kGrantRows) {
    for (std::string_view command : row.commands) {
      // operator[] creates the entry once and extends it afterwards, so a command named in two
      // rows would collect the grants of both. "plugin:dialog|open" ends up with two equal grants.
      auto& grants = table.allowed[fmt::format("plugin:{}|{}", row.service, command)];
      for (int i = 0; i < row.grants; ++i) grants.push_back(main_window_grant());
    }
  }
  // Written out by hand because the rows cannot carry a scope: the first grant has none, the
  // second carries kUrlScope.
  auto& open = table.allowed["plugin:shell|open"];
  open.push_back(main_window_grant());
  open.push_back(main_window_grant(kUrlScope));

  Scope urls;
  for (std::string_view url : kUrlScopeAllow) urls.allow.push_back(Json{{"url", url}});
  // The key must equal the number stored in the grant, since that number is the only link between
  // a grant and its scope.
  table.command_scopes.emplace(kUrlScope, std::move(urls));
  Scope paths;
  for (std::string_view path : kFsScopeAllow) paths.allow.push_back(Json{{"path", path}});
  table.global_scopes.emplace("fs", std::move(paths));
  return table;
}

std::string lower(std::string_view text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Scheme and host of an address, lower-cased: "sokara" and "localhost" of "sokara://localhost/index.html". The
// port and any user part play no part.
struct SchemeHost {
  std::string scheme;
  std::string host;
};

// Cuts the authority down step by step: "u@Localhost:80/x" becomes "u@Localhost:80", then
// "Localhost:80", then "Localhost", and is returned as "localhost". Without "://", or with an
// empty scheme or host, there is no result.
std::optional<SchemeHost> scheme_host(std::string_view address) {
  auto colon = address.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view authority = address.substr(colon + 3);
  // Done before looking for '@' and ':', so that those characters in a path or query are not taken
  // for part of the authority.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    // A bracketed IPv6 host has colons of its own, so it is cut at the bracket. When ']' is
    // missing, npos + 1 wraps to 0 and the host comes out empty.
    authority = authority.substr(0, authority.find(']') + 1);
  } else {
    authority = authority.substr(0, authority.find(':'));
  }
  if (authority.empty()) return std::nullopt;
  return SchemeHost{lower(address.substr(0, colon)), lower(authority)};
}

bool grant_matches(const CommandGrant& grant, const CallSource& source) {
  // The origin kind must agree in both directions: a local grant does not serve a remote page, nor
  // a remote grant a local one.
  if (grant.local != source.origin.local) return false;
  if (!grant.local && !glob_match(grant.remote_pattern, source.origin.address)) return false;
  auto matches = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [label](const std::string& pattern) { return glob_match(pattern, label); });
  };
  // One matching label is enough. An empty pattern list matches nothing, so a grant with both
  // lists empty never applies.
  return matches(grant.webviews, source.webview) || matches(grant.windows, source.window);
}

}  // namespace

const GrantTable& app_grant_table() {
  // Initialised on the first call, once even when threads race, and the returned reference stays
  // valid while the program runs.
  static const GrantTable table = build_table();
  return table;
}

bool is_plugin_call(std::string_view name) { return name.starts_with("plugin:"); }

ServiceName split_service_name(std::string_view name) {
  // The prefix is dropped by length without being checked, so ask is_plugin_call first. The clamp
  // matters because substr throws when its start lies past the end. Both returned pieces are views
  // into `name` and must not outlive it.
  std::string_view rest = name.substr(std::min(name.size(), std::string_view("plugin:").size()));
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return {rest, {}};
  std::string_view command = rest.substr(bar + 1);
  return {rest.substr(0, bar), command.substr(0, command.find('|'))};
}

std::string acl_refusal_text(std::string_view name) { return fmt::format("Command {} not allowed by ACL", name); }

// Compares bytes, so "?" takes one byte of a multi-byte character. For "a*bc" against "abxbc", the
// star first takes nothing and "b" matches, but "x" fails against "c"; the star then grows to "bx"
// and the final "bc" fits.
bool glob_match(std::string_view pattern, std::string_view text) {
  // The classic two-pointer walk: on a mismatch, let the last "*" swallow one more character.
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // Only the latest star is retried; `resume` marks where the text after it was last tried and
      // grows each time, so the loop ends.
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here, so leftover pattern other than stars means no match.
  return p == pattern.size();
}

PageOrigin classify_origin(std::string_view page_address, std::string_view app_address,
                           const std::vector<std::string_view>& own_schemes) {
  auto page = scheme_host(page_address);
  auto app = scheme_host(app_address);
  // Both addresses must parse; an app address without a host leaves only the ".localhost" rule
  // below.
  if (page && app && page->scheme == app->scheme && page->host == app->host) return {true, {}};
  if (page) {
    for (std::string_view scheme : own_schemes) {
      // The host was lower-cased by scheme_host, so the scheme is lowered too before the
      // comparison.
      if (page->host == lower(scheme) + ".localhost") return {true, {}};
    }
  }
  // An address that cannot be parsed, an empty one included, also ends here and counts as remote.
  return {false, std::string(page_address)};
}

Result<std::vector<CommandGrant>> check_call(const GrantTable& table, std::string_view name, const CallSource& source) {
  std::vector<CommandGrant> passed;
  // Only the name is looked up in `denied`; the grants stored under it are not compared with the
  // source.
  if (table.denied.find(name) == table.denied.end()) {
    if (auto it = table.allowed.find(name); it != table.allowed.end()) {
      for (const CommandGrant& grant : it->second) {
        // Every matching grant is kept, not just the first, because each may carry a different
        // scope: "plugin:shell|open" from the main window yields two.
        if (grant_matches(grant, source)) passed.push_back(grant);
      }
    }
  }
  // The application's table leaves program_commands_need_grant false, so a local page's call to a
  // program command succeeds with an empty list. From a remote page the same call needs a grant,
  // and that table holds only local ones, so it is refused.
  bool must_pass = is_plugin_call(name) || !source.origin.local || table.program_commands_need_grant;
  if (must_pass && passed.empty()) return Err::failed(acl_refusal_text(name));
  return passed;
}

}  // namespace sokara::front_door

// Which calls a page may make: the grant table of the shell services ("plugin:service|command"), held as data and
// read-only for the life of the process, and the one check every call of either front door passes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace sokara::front_door {

// Where the calling page came from: the application's own pages, or any other address.
struct PageOrigin {
  bool local = true;
  std::string address;  // the page's address when remote
};

// Who makes a call: the label of the window that holds the calling web view, the web view's own label and the
// page's origin.
struct CallSource {
  std::string_view window;
  std::string_view webview;
  PageOrigin origin;
};

// One grant of one command.
struct CommandGrant {
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web view labels
  bool local = true;                  // false: a remote grant for pages whose address matches `remote_pattern`
  std::string remote_pattern;
  std::optional<uint64_t> scope;  // the command scope that travels with the call

  bool operator==(const CommandGrant&) const = default;
};

// Allowed and denied entries, each a small JSON object ({"url": ...} or {"path": ...}).
struct Scope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct GrantTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;  // full command name to its grants
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<uint64_t, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;  // service name to the scope of all its commands
  bool program_commands_need_grant = false;
};

// The table of this application: the window "main", local pages only, the shell's default core set, file dialogs,
// reading and folder creation inside the two data folders, opening web, mail and telephone links, exit and
// restart, and the updater. Built on first use; never changes.
const GrantTable& app_grant_table();

// True for a name addressed to a shell service rather than to the command table.
bool is_plugin_call(std::string_view name);

// The service and command of a "plugin:" name: the pieces before and after the first "|"; anything after a second
// "|" is dropped (such a name is never granted). The command is empty when there is no "|".
struct ServiceName {
  std::string_view service;
  std::string_view command;
};
ServiceName split_service_name(std::string_view name);

// "Command {name} not allowed by ACL".
std::string acl_refusal_text(std::string_view name);

// "*" matches any run of characters, "?" one character, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

// Whether a page at `page_address` is one of the application's own: the same scheme and host as `app_address`
// (where the shell serves the embedded front end), or a host "<scheme>.localhost" for one of `own_schemes`.
PageOrigin classify_origin(std::string_view page_address, std::string_view app_address,
                           const std::vector<std::string_view>& own_schemes);

// The permission check of one call. A call must pass when it is a service call, when its page is remote or when
// the table says the program's own commands need a grant too; then it passes with the grants of its full name
// whose origin kind matches and whose window or web view patterns match the source (fails with the refusal text
// when none). Any other call passes with no grants.
Result<std::vector<CommandGrant>> check_call(const GrantTable& table, std::string_view name, const CallSource& source);

}  // namespace sokara::front_door

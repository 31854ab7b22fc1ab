// The front end's TypeScript command map, written from the description of the command table, so that a page that
// names a command or an argument key the back end does not declare fails the front-end build, and reads each reply
// as the type its command's body returns.
#pragma once

#include <string>

#include "core/json.h"

namespace sokara {

// The TypeScript source of `frontend/src/ipc/commands.generated.ts` for `description` (the form of
// `describe_command_table`): one interface per record, the arguments and the result of every command by name, the
// codes of the kinds of failure and the dispatcher's own codes, the payload of every event by name with a constant
// for each event's name, and the command names in table order. The same description always gives the same text.
std::string command_map_typescript(const Json& description);

}  // namespace sokara

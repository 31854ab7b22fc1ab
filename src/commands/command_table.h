// The fixed table of every front-end command: name, declared arguments, glue.
#pragma once

#include <vector>

#include "core/json.h"
#include "dispatch/command.h"

namespace sokara {

// All 128 commands, in the order of their subsystems. Commands whose bodies are not built yet have no glue.
std::vector<CommandSpec> build_command_table();

// The table as data for the generated front-end command map: {"commands": [{name, needs_state, args: [{key, type,
// optional}]}], "records": {name: {fields: [{key, type, presence, default?, other_keys?}], optional_tail}}}. A type is
// {"kind"}, plus "element" for a list and "name" for a record; every record met, nested ones too, is listed once.
Json describe_command_table(const std::vector<CommandSpec>& table);

}  // namespace sokara

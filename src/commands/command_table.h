// The fixed table of every front-end command: name, declared arguments, glue.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara {

// All 128 commands, in the order of their subsystems. Commands whose bodies are not built yet have no glue.
std::vector<CommandSpec> build_command_table();

}  // namespace sokara

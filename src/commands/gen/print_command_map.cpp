// Prints the front end's TypeScript command map for the command table of this build (scripts/gen-command-map.sh
// writes it to frontend/src/ipc/commands.generated.ts).
#include <cstdio>

#include "commands/command_map.h"
#include "commands/command_table.h"

int main() {
  const std::string text =
      sokara::command_map_typescript(sokara::describe_command_table(sokara::build_command_table()));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

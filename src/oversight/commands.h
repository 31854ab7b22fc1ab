// Oversight and alerts: the simulated tax inspection, the invoice watchdog, the owner's radar, multi-company batches,
// signing tokens, filing deadlines, the MISA SME workbook and Zalo messages.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::oversight {

// The declarations of the fourteen oversight commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::oversight

// Oversight and alerts: the simulated tax inspection, the invoice watchdog, the owner's radar, multi-company batches,
// signing tokens, filing deadlines, the MISA SME workbook and Zalo messages.
#pragma once

#include <cstddef>
#include <vector>

#include "dispatch/command.h"

namespace sokara::oversight {

// The two batch commands take each tax code of their list once (the first time it is given), and at most this many
// companies in one run; a longer list is refused with nothing done.
inline constexpr std::size_t kMaxBatchCompanies = 200;

// The declarations of the fourteen oversight commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::oversight

// Inventory: stock receipts from purchase invoices, stock cards, the negative-stock check and the weighted-average
// issue cost.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::inventory {

// The declarations of the four stock commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::inventory

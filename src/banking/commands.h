// Banking and debts: statement import, transactions, reconciliation, the 20-million check, debt ageing and confirmation
// letters.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::banking {

// The declarations of the six banking and debt commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::banking

// Tax-portal synchronisation: invoice downloads, sync state, the invoice-detail backfill, portal invoice detail and XML
// export, the portal login test.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::tax_portal {

// The declarations of the eleven synchronisation commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::tax_portal

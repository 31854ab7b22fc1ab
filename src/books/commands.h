// The books: companies, chart of accounts, period locks, vouchers, partners, items and book backups.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::books {

// The declarations of the companies, catalogue, lock, voucher and backup commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::books

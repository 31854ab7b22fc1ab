// Auto-journal: posting rules, learned postings, journal proposals from invoice lines and their posting.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::auto_journal {

// The declarations of the five auto-journal commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::auto_journal

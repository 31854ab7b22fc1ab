// The invoice register: lists, pages, detail, full-text search and the plain-Vietnamese invoice question.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::invoices {

// The declarations of the six invoice reads, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::invoices

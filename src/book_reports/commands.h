// Reports and generated vouchers of the books: vouchers from invoices, closing, fixed assets and depreciation, the VAT
// list, trial balances, tax-filing XML, ledgers, the income statement and the journal CSV.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::book_reports {

// The declarations of the report, closing, depreciation and fixed-asset commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::book_reports

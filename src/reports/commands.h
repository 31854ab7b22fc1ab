// Reports and exports: invoice workbooks, template workbooks and the yearly invoice statistics.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::reports {

// The declarations of export_excel, export_excel_template, thong_ke, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::reports

// The audit trail and the invoice hash chain.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::audit {

// The declarations of ghi_audit_log, kiem_tra_toan_ven_du_lieu, lay_danh_sach_audit_log, in the order of the command
// table.
std::vector<CommandEntry> commands();

}  // namespace sokara::audit

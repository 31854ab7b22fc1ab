#include "audit/commands.h"

#include "audit/records.h"
#include "dispatch/declare.h"

namespace sokara::audit {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandSpec> commands() {
  return {
      pending("ghi_audit_log", {record_arg<AuditLogParams>("params")}),
      pending("kiem_tra_toan_ven_du_lieu", {arg("mstCty", text())}),
      pending("lay_danh_sach_audit_log", {opt("mstCty", text()), opt("limit", integer())}),
  };
}

}  // namespace sokara::audit

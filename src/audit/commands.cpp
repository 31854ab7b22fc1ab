/*
 * Exposes the audit trail and the chain check as three named commands. A handler passes its
 * arguments and the pool from ctx.state to the matching function and wraps the result in an
 * ApiReply. On failure the reply keeps the kind of the underlying error and puts a Vietnamese
 * prefix before its text.
 */
#include "audit/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "audit/audit_trail.h"
#include "audit/invoice_chain.h"
#include "audit/records.h"
#include "db/app_state.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"

namespace sokara::audit {

namespace {

using records::field;

struct KiemTraToanVenArgs {
  std::string mstCty;
  static auto fields() { return std::make_tuple(field("mstCty", &KiemTraToanVenArgs::mstCty, records::tax_code())); }
};

// Leaving out both arguments lists the newest 100 rows of every company.
struct LayDanhSachAuditLogArgs {
  std::optional<std::string> mstCty;
  std::optional<int64_t> limit;
  static auto fields() {
    return std::make_tuple(field("mstCty", &LayDanhSachAuditLogArgs::mstCty, records::tax_code()),
                           field("limit", &LayDanhSachAuditLogArgs::limit));
  }
};

records::ApiReply<int64_t> ghi_audit_log(CommandContext& ctx, const ParamsArgs<AuditLogParams>& args) {
  auto id = append_audit_log(*ctx.state->db, args.params);
  if (!id) return records::ApiReply<int64_t>::failure(Err::of(id.kind(), "Không thể ghi audit log: " + id.error()));
  return records::api_ok_record(*id);
}

records::ApiReply<KetQuaKiemTraToanVen> kiem_tra_toan_ven_du_lieu(CommandContext& ctx, const KiemTraToanVenArgs& args) {
  // This can write as well as read: when no discrepancy is found, unsealed rows are sealed during
  // the call.
  auto result = check_invoice_chain(*ctx.state->db, args.mstCty);
  // Discrepancies do not take this branch; they come back in a successful reply with hop_le false.
  if (!result)
    return records::ApiReply<KetQuaKiemTraToanVen>::failure(
        Err::of(result.kind(), "Lỗi kiểm tra toàn vẹn: " + result.error()));
  return records::api_ok_record(*result);
}

records::ApiReply<std::vector<AuditLog>> lay_danh_sach_audit_log(CommandContext& ctx,
                                                                 const LayDanhSachAuditLogArgs& args) {
  auto rows = list_audit_logs(*ctx.state->db, args.mstCty, args.limit);
  if (!rows)
    return records::ApiReply<std::vector<AuditLog>>::failure(
        Err::of(rows.kind(), "Lỗi đọc audit log: " + rows.error()));
  return records::api_ok_record(*rows);
}

}  // namespace

std::vector<CommandEntry> commands() {
  // The template argument must be the record type that the handler takes as its second parameter.
  return {
      command<ParamsArgs<AuditLogParams>>("ghi_audit_log", ghi_audit_log),
      command<KiemTraToanVenArgs>("kiem_tra_toan_ven_du_lieu", kiem_tra_toan_ven_du_lieu),
      command<LayDanhSachAuditLogArgs>("lay_danh_sach_audit_log", lay_danh_sach_audit_log),
  };
}

}  // namespace sokara::audit

#include "audit/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "audit/audit_trail.h"
#include "audit/invoice_chain.h"
#include "audit/records.h"
#include "db/app_state.h"
#include "dispatch/declare.h"

namespace sokara::audit {

namespace {

using records::field;

struct GhiAuditLogArgs {
  AuditLogParams params;
  static auto fields() { return std::make_tuple(field("params", &GhiAuditLogArgs::params)); }
};

struct KiemTraToanVenArgs {
  std::string mst_cty;
  static auto fields() { return std::make_tuple(field("mstCty", &KiemTraToanVenArgs::mst_cty)); }
};

struct LayDanhSachAuditLogArgs {
  std::optional<std::string> mst_cty;
  std::optional<int64_t> limit;
  static auto fields() {
    return std::make_tuple(field("mstCty", &LayDanhSachAuditLogArgs::mst_cty),
                           field("limit", &LayDanhSachAuditLogArgs::limit));
  }
};

records::ApiReply<int64_t> ghi_audit_log(CommandContext& ctx, const GhiAuditLogArgs& args) {
  auto id = append_audit_log(*ctx.state->db, args.params);
  if (!id) return records::ApiReply<int64_t>::failure("Không thể ghi audit log: " + id.error());
  return records::api_ok_record(*id);
}

records::ApiReply<KetQuaKiemTraToanVen> kiem_tra_toan_ven_du_lieu(CommandContext& ctx, const KiemTraToanVenArgs& args) {
  auto result = check_invoice_chain(*ctx.state->db, args.mst_cty);
  if (!result) return records::ApiReply<KetQuaKiemTraToanVen>::failure("Lỗi kiểm tra toàn vẹn: " + result.error());
  return records::api_ok_record(*result);
}

records::ApiReply<std::vector<AuditLog>> lay_danh_sach_audit_log(CommandContext& ctx,
                                                                 const LayDanhSachAuditLogArgs& args) {
  auto rows = list_audit_logs(*ctx.state->db, args.mst_cty, args.limit);
  if (!rows) return records::ApiReply<std::vector<AuditLog>>::failure("Lỗi đọc audit log: " + rows.error());
  return records::api_ok_record(*rows);
}

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<GhiAuditLogArgs>("ghi_audit_log", ghi_audit_log),
      command<KiemTraToanVenArgs>("kiem_tra_toan_ven_du_lieu", kiem_tra_toan_ven_du_lieu),
      command<LayDanhSachAuditLogArgs>("lay_danh_sach_audit_log", lay_danh_sach_audit_log),
  };
}

}  // namespace sokara::audit

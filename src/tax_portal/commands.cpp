#include "tax_portal/commands.h"

#include "db/app_state.h"
#include "dispatch/declare.h"
#include "tax_portal/sync_state.h"

namespace sokara::tax_portal {

namespace {

struct MstArgs {
  std::string mst;
  static auto fields() { return std::make_tuple(records::field("mst", &MstArgs::mst)); }
};

}  // namespace

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandSpec> commands() {
  return {
      pending("bat_dau_backfill_chi_tiet", {arg("mst", text())}),
      pending("dong_bo_gdt", {arg("mst", text()), arg("chieu", text()), arg("tuNgay", date()), arg("denNgay", date()),
                              opt("tthai", int32()), opt("ttxly", int32())}),
      pending("dong_bo_gdt_lan_dau", {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("dong_bo_gdt_ngam", {arg("mst", text())}),
      pending("dong_bo_gdt_toan_bo", {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("dung_backfill_chi_tiet", {}),
      pending("export_xml_hoa_don_gdt", {arg("id", integer())}),
      pending("kiem_tra_ket_noi", {arg("mst", text()), arg("matKhau", text())}),
      pending("lay_chi_tiet_hoa_don_gdt", {arg("id", integer())}),
      pending("lay_trang_thai_backfill_chi_tiet", {opt("mst", text())}),
      command<MstArgs>("lay_trang_thai_dong_bo",
                       [](CommandContext& ctx, const MstArgs& args) { return lay_trang_thai_dong_bo(*ctx.state->db, args.mst); }),
  };
}

}  // namespace sokara::tax_portal

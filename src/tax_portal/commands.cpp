#include "tax_portal/commands.h"

#include "dispatch/declare.h"

namespace sokara::tax_portal {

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
      pending("lay_trang_thai_dong_bo", {arg("mst", text())}),
  };
}

}  // namespace sokara::tax_portal

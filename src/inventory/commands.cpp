#include "inventory/commands.h"

#include "dispatch/declare.h"

namespace sokara::inventory {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandSpec> commands() {
  return {
      pending("ke_toan_check_xuat_am_kho", {arg("mst", text()), opt("tuNgay", date()), opt("denNgay", date())}),
      pending("ke_toan_sync_kho_tu_hoa_don_mua", {arg("mst", text()), opt("tuNgay", date()), opt("denNgay", date())}),
      pending("ke_toan_the_kho",
              {arg("mst", text()), arg("maVt", text()), opt("tuNgay", date()), opt("denNgay", date())}),
      pending("ke_toan_tinh_gia_xuat_kho_binh_quan",
              {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date()), opt("tuDongSinhChungTu", boolean())}),
  };
}

}  // namespace sokara::inventory

#include "banking/commands.h"

#include "banking/records.h"
#include "dispatch/declare.h"

namespace sokara::banking {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandSpec> commands() {
  return {
      pending("ke_toan_bao_cao_tuoi_no", {arg("mst", text()), arg("taiKhoan", text()), opt("ngayChot", date())}),
      pending("ke_toan_doi_soat_ngan_hang", {arg("mst", text())}),
      pending("ke_toan_import_sao_ke_ngan_hang", {record_arg<ImportSaoKeInput>("input")}),
      pending("ke_toan_kiem_tra_hoa_don_20tr", {arg("mst", text()), opt("tuNgay", date()), opt("denNgay", date())}),
      pending("ke_toan_list_giao_dich_ngan_hang", {arg("mst", text()), opt("tuNgay", date()), opt("denNgay", date())}),
      pending("ke_toan_thu_xac_nhan_cong_no",
              {arg("mst", text()), arg("mstDoiTac", text()), arg("taiKhoan", text()), arg("ngayChot", date())}),
  };
}

}  // namespace sokara::banking

#include "books/commands.h"

#include "books/records.h"
#include "dispatch/declare.h"

namespace sokara::books {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandSpec> commands() {
  return {
      pending("ke_toan_cloud_backup", {arg("mst", text())}),
      pending("ke_toan_cloud_restore", {arg("mst", text())}),
      pending("ke_toan_delete_chung_tu", {arg("mst", text()), arg("id", integer())}),
      pending("ke_toan_delete_doi_tuong", {arg("mst", text()), arg("maDt", text())}),
      pending("ke_toan_delete_tai_khoan", {arg("mst", text()), arg("soTk", text())}),
      pending("ke_toan_delete_vat_tu", {arg("mst", text()), arg("maVt", text())}),
      pending("ke_toan_get_chung_tu", {arg("id", integer())}),
      pending("ke_toan_khoa_so",
              {arg("mst", text()), arg("ky", text()), opt("loaiKy", text()), arg("khoa", boolean())}),
      pending("ke_toan_list_chung_tu",
              {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date()), opt("loaiCt", text())}),
      pending("ke_toan_list_doi_tuong", {arg("mst", text()), opt("loai", text())}),
      pending("ke_toan_list_khoa_so", {arg("mst", text())}),
      pending("ke_toan_list_tai_khoan", {arg("mst", text())}),
      pending("ke_toan_list_vat_tu", {arg("mst", text())}),
      pending("ke_toan_save_chung_tu", {record_arg<ChungTuInput>("params")}),
      pending("ke_toan_seed_tai_khoan", {arg("mst", text()), arg("cheDo", text())}),
      pending("ke_toan_upsert_doi_tuong", {record_arg<DoiTuongInput>("params")}),
      pending("ke_toan_upsert_tai_khoan", {record_arg<TaiKhoanInput>("params")}),
      pending("ke_toan_upsert_vat_tu", {record_arg<VatTuInput>("params")}),
      pending("lay_danh_sach_cong_ty", {opt("includeInactive", boolean())}),
      pending("luu_cau_hinh",
              {arg("tenCty", text()), arg("mst", text()), arg("matKhau", text()), opt("thuMucLuu", text())}),
      pending("xoa_cau_hinh", {arg("mst", text())}),
  };
}

}  // namespace sokara::books

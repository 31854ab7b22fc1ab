#include "book_reports/commands.h"

#include "book_reports/records.h"
#include "dispatch/declare.h"

namespace sokara::book_reports {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandSpec> commands() {
  return {
      pending("ke_toan_bang_can_doi_tai_khoan_chi_tiet",
              {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_bang_ke_thue",
              {arg("mst", text()), arg("chieu", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_bao_cao_ket_qua_kinh_doanh",
              {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_bctc_xml", {arg("mst", text()), arg("nam", int32())}),
      pending("ke_toan_can_doi_tai_khoan", {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_cong_no", {arg("mst", text()), arg("taiKhoan", text())}),
      pending("ke_toan_delete_tscd", {arg("mst", text()), arg("maTs", text())}),
      pending("ke_toan_export_so_sach_csv", {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_ket_chuyen", {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_list_tscd", {arg("mst", text())}),
      pending("ke_toan_sinh_but_toan_tu_hoa_don",
              {arg("mst", text()), arg("chieu", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_so_cai",
              {arg("mst", text()), arg("taiKhoan", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_so_nhat_ky", {arg("mst", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_tinh_khau_hao", {arg("mst", text()), arg("ky", text())}),
      pending("ke_toan_upsert_tscd", {record_arg<TscdInput>("params")}),
  };
}

}  // namespace sokara::book_reports

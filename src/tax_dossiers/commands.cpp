#include "tax_dossiers/commands.h"

#include "dispatch/declare.h"

namespace sokara::tax_dossiers {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandSpec> commands() {
  return {
      pending("thue_dien_tu_dang_nhap", {arg("mst", text())}),
      pending("thue_dien_tu_lay_captcha", {arg("mst", text())}, State::None),
      pending("thue_dien_tu_lay_chi_tiet", {arg("mst", text()), arg("maHoSo", text())}),
      pending("thue_dien_tu_lay_danh_sach", {arg("mst", text())}),
      pending("thue_dien_tu_mo_file", {arg("path", text())}, State::None),
      pending("thue_dien_tu_tai_ho_so", {arg("mst", text()), arg("maHoSo", text())}),
      pending("thue_dien_tu_tim_kiem", {arg("mst", text())}),
  };
}

}  // namespace sokara::tax_dossiers

// A large invoice list of generated invoices, and the same list written with the writer writing the rows itself (the
// workbook layer without streamed rows): what the exported list must equal, part by part and cell by cell.
#pragma once

#include <string>
#include <vector>

#include "invoices/records.h"
#include "reports/invoice_list_workbook.h"
#include "support/invoice_data.h"
#include "support/result_assert.h"

namespace sokara::testing {

// `count` generated invoices of one company, two in three sales, dated over a quarter (every 41st undated), and a
// few with the texts a sheet must change: XML specials, control characters, white space at either end, long
// addresses, foreign currency.
inline std::vector<invoices::HoaDon> generated_invoice_list(int count) {
  InvoiceFaker faker(53);
  const Party owner = faker.party();
  std::vector<invoices::HoaDon> list;
  for (int i = 0; i < count; ++i) {
    const Party partner = faker.party();
    const std::string chieu = i % 3 ? "ban_ra" : "mua_vao";
    const std::optional<std::string> date =
        i % 41 ? std::optional<std::string>("2024-0" + std::to_string(1 + i % 3) + "-" + (i % 28 < 9 ? "0" : "") +
                                            std::to_string(1 + i % 28))
               : std::nullopt;
    const InvoiceRow r = faker.invoice(owner, partner, chieu, date, "C24TAA", i + 1, false);
    invoices::HoaDon h;
    h.id = i + 1;
    h.loai_hd = r.loai_hd, h.chieu = r.chieu, h.ky_hieu_mau = r.ky_hieu_mau, h.ky_hieu_hd = r.ky_hieu_hd;
    h.so_hd = r.so_hd, h.ngay_hd = r.ngay_hd, h.ma_cqt = r.ma_cqt;
    h.mst_nguoi_ban = r.mst_nguoi_ban, h.ten_nguoi_ban = r.ten_nguoi_ban, h.dia_chi_nguoi_ban = r.dia_chi_nguoi_ban;
    h.mst_nguoi_mua = r.mst_nguoi_mua, h.ten_nguoi_mua = r.ten_nguoi_mua, h.dia_chi_nguoi_mua = r.dia_chi_nguoi_mua;
    h.tien_truoc_thue = r.tien_truoc_thue, h.thue_suat = r.thue_suat, h.tien_thue = r.tien_thue;
    h.tong_tien = r.tong_tien, h.dong_tien = r.dong_tien, h.ty_gia = r.ty_gia, h.hinh_thuc_tt = r.hinh_thuc_tt;
    h.trang_thai = r.trang_thai, h.ma_hd_goc = r.ma_hd_goc, h.file_pdf = r.file_pdf, h.file_xml = r.file_xml;
    h.mst_cty = r.mst_cty;
    if (i % 500 == 7) {
      h.ten_nguoi_ban = " " + h.ten_nguoi_ban + " & <Chi nhánh> \"Hà Nội\" ";
      h.dia_chi_nguoi_mua = std::string("Tầng 3\x01\tphòng 5\r\nngõ 7 ") + std::string(2000, 'x');
      h.dong_tien = "USD";
      h.ty_gia = 25450.25;
      h.tien_truoc_thue = 1234.57;
      h.file_pdf = "/hoa_don/" + h.so_hd + ".pdf";
    }
    list.push_back(std::move(h));
  }
  return list;
}

// The list written as export_excel writes it, but with the writer writing the rows.
inline Status write_invoice_list_by_writer(const std::vector<invoices::HoaDon>& list,
                                           const std::filesystem::path& path) {
  auto book = workbook::Workbook::create(path, workbook::WorkbookOptions{.constant_memory = true});
  if (!book) return book.err();
  for (const auto& [chieu, sheet] : {std::pair{"ban_ra", "HOA_DON_BAN_RA"}, std::pair{"mua_vao", "HOA_DON_MUA_VAO"}}) {
    reports::InvoiceListSheet rows(*book, sheet, chieu);
    for (const invoices::HoaDon& h : list) {
      if (h.chieu != chieu) continue;
      if (Status s = rows.add(h); !s) return s;
    }
    if (Status s = rows.finish(); !s) return s;
  }
  return book->save();
}

}  // namespace sokara::testing

#include "banking/debt_letter.h"

#include <optional>
#include <vector>

#include "banking/amount_in_words.h"
#include "banking/debt_settlement.h"
#include "books/company_registry.h"
#include "invoices/party_reads.h"

namespace sokara::banking {

namespace {

// Below 0 becomes 0; not-a-number stays, and is written as null.
double not_below_zero(double value) { return value < 0 ? 0.0 : value; }

}  // namespace

Result<ThuXacNhanCongNo> ke_toan_thu_xac_nhan_cong_no(db::Pool& pool, const std::string& mst,
                                                      const std::string& mst_doi_tac, const std::string& tai_khoan,
                                                      const std::string& ngay_chot) {
  const std::string chieu = direction_of_account(tai_khoan);
  const bool sales = chieu == "ban_ra";
  ThuXacNhanCongNo letter;
  letter.tieu_de = sales ? kTieuDePhaiThu : kTieuDePhaiTra;
  letter.tai_khoan = tai_khoan;
  letter.ngay_chot = ngay_chot;
  letter.can_cu_phap_ly = kCanCuPhapLy;

  auto conn = pool.acquire();
  if (!conn) return conn.err();

  auto company = books::companies_with_tax_code(**conn, mst);
  if (!company) return company.err();
  if (company->empty()) {
    letter.ben_a_ten = "Doanh nghiệp";
    letter.ben_a_mst = mst;
    letter.ben_a_dia_chi = "Việt Nam";
  } else {
    letter.ben_a_ten = company->front().ten_cty;
    letter.ben_a_mst = company->front().mst;
    letter.ben_a_dia_chi = "Trụ sở chính";
  }

  // The partner as the first stored invoice of the letter's direction names it: the buyer of a sale, the seller of a
  // purchase.
  auto parties = invoices::first_invoice_parties(**conn, mst, chieu, mst_doi_tac);
  if (!parties) return parties.err();
  if (!*parties) {
    letter.ben_b_ten = "Đối tác";
    letter.ben_b_mst = mst_doi_tac;
  } else {
    const invoices::InvoiceParties& p = **parties;
    letter.ben_b_ten = sales ? p.ten_nguoi_mua.value_or("") : p.ten_nguoi_ban;
    letter.ben_b_mst = sales ? p.mst_nguoi_mua.value_or(mst_doi_tac) : p.mst_nguoi_ban;
    letter.ben_b_dia_chi = (sales ? p.dia_chi_nguoi_mua : p.dia_chi_nguoi_ban).value_or("");
  }

  auto hoa_don = invoices::invoices_dated_up_to(**conn, mst, chieu, ngay_chot, mst_doi_tac);
  if (!hoa_don) return hoa_don.err();
  auto debts = open_debts(**conn, mst, tai_khoan, *hoa_don, {}, ngay_chot);
  if (!debts) return debts.err();

  for (const ReconciliationInvoice& h : *hoa_don) {
    // What is not left open counts as settled, a part paid in cash when the invoice was booked included.
    const double con_lai = debts->at(h.id).con_lai;
    const double da_thanh_toan = h.tong_tien - con_lai;
    letter.tong_phat_sinh_tang += h.tong_tien;
    letter.tong_phat_sinh_giam += da_thanh_toan;
    letter.hoa_don_chi_tiet.push_back(DebtLetterInvoice{.con_lai = not_below_zero(con_lai),
                                                        .da_thanh_toan = da_thanh_toan,
                                                        .ky_hieu_hd = h.ky_hieu_hd,
                                                        .ngay_hd = h.ngay_hd,
                                                        .so_hd = h.so_hd,
                                                        .tong_tien = h.tong_tien});
  }
  // Floored on its own: an over-settled invoice lowers what the others leave open.
  letter.so_du_cuoi_ky = not_below_zero(letter.tong_phat_sinh_tang - letter.tong_phat_sinh_giam);
  letter.so_du_bang_chu = so_tien_bang_chu(rounded_whole_dong(letter.so_du_cuoi_ky));
  return letter;
}

}  // namespace sokara::banking

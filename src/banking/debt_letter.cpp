#include "banking/debt_letter.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "banking/amount_in_words.h"
#include "banking/debt_settlement.h"
#include "books/company_registry.h"
#include "invoices/party_reads.h"

namespace sokara::banking {

namespace {

// Below 0 becomes 0 (what a listed debt leaves open); not-a-number stays, and is written as null.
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
  // A cancelled or replaced invoice of the partner stands in its account until the day of its reversal.
  auto all_uncounted = invoices::uncounted_invoices_dated_up_to(**conn, mst, chieu, ngay_chot);
  if (!all_uncounted) return all_uncounted.err();
  const std::string partner = partner_key(mst_doi_tac);
  std::vector<ReconciliationInvoice> uncounted;
  for (ReconciliationInvoice& h : *all_uncounted) {
    if (partner_key(sales ? h.mst_nguoi_mua : h.mst_nguoi_ban) == partner) uncounted.push_back(std::move(h));
  }
  auto debts = open_debts(**conn, mst, tai_khoan, *hoa_don, uncounted, ngay_chot);
  if (!debts) return debts.err();

  // The partner's invoices and other debts, oldest first (an invoice before another debt of its day); what is not
  // left open on one counts as settled, a part paid in cash when the invoice was booked included.
  struct Row {
    const std::string* ngay;
    int kind;  // 0 an invoice, 1 another debt
    int64_t id;
    double con_lai;  // as left open, below 0 for an adjustment that lowered the partner's debt
    DebtLetterInvoice line;
  };
  std::vector<Row> rows;
  for (const auto* list : {&*hoa_don, &uncounted}) {
    for (const ReconciliationInvoice& h : *list) {
      const InvoiceDebt& debt = debts->invoices.at(h.id);
      if (list == &uncounted && debt.owed == 0) continue;  // nothing of it stands in the books
      rows.push_back(Row{&h.ngay_hd, 0, h.id, debt.con_lai,
                         DebtLetterInvoice{.con_lai = not_below_zero(debt.con_lai),
                                           .da_thanh_toan = h.tong_tien - debt.con_lai,
                                           .ky_hieu_hd = h.ky_hieu_hd,
                                           .ngay_hd = h.ngay_hd,
                                           .so_hd = h.so_hd,
                                           .tong_tien = h.tong_tien}});
    }
  }
  for (size_t i = 0; i < debts->others.size(); ++i) {
    const OtherDebt& other = debts->others[i];
    if (other.partner != partner) continue;
    rows.push_back(Row{&other.ngay_ct, 1, static_cast<int64_t>(i), other.con_lai,
                       DebtLetterInvoice{.con_lai = not_below_zero(other.con_lai),
                                         .da_thanh_toan = other.owed - other.con_lai,
                                         .ky_hieu_hd = "",
                                         .ngay_hd = other.ngay_ct,
                                         .so_hd = other.so_ct,
                                         .tong_tien = other.owed}});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(*a.ngay, a.kind, a.id) < std::tie(*b.ngay, b.kind, b.id);
  });
  double balance = 0;
  for (Row& row : rows) {
    letter.tong_phat_sinh_tang += row.line.tong_tien;
    balance += row.con_lai;
    letter.hoa_don_chi_tiet.push_back(std::move(row.line));
  }
  // What the partner paid ahead or beyond its debts lowers the balance, below 0 when it is owed back.
  for (const PartnerRemainder& remainder : debts->remainders) {
    if (remainder.partner == partner) balance += remainder.con_lai;
  }
  letter.so_du_cuoi_ky = balance;
  letter.tong_phat_sinh_giam = letter.tong_phat_sinh_tang - balance;
  letter.so_du_bang_chu = so_tien_bang_chu(rounded_whole_dong(letter.so_du_cuoi_ky));
  return letter;
}

}  // namespace sokara::banking

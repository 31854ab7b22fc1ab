/*
 * Marks each large purchase invoice as paid through a bank or not, by holding it against the
 * company's large outgoing bank transactions. The entry point reads both lists over one
 * connection, returns the first database failure, and passes the lists to a matching function that
 * works in memory alone. Matching tries the payments in order for each invoice, so the work grows
 * with the product of the two list sizes.
 */
#include "banking/large_purchases.h"

#include <cmath>

#include "banking/text_match.h"
#include "db/tolerant_rows.h"
#include "invoices/party_reads.h"

namespace sokara::banking {

namespace {

// Exclusive bound: an invoice of 25,000,000 fits a payment of 25,000,099 but not one of
// 25,000,100.
constexpr double kToleranceVnd = 100;

// The total from which a purchase must be paid through a bank.
constexpr double kLargePurchaseVnd = 20000000.0;

}  // namespace

std::vector<KiemTraHoaDon20Tr> check_large_purchases(const std::vector<LargePurchase>& hoa_don,
                                                     const std::vector<BankPayment>& thanh_toan) {
  // Kept index for index with the payments, so each description is lower-cased once rather than
  // again for every invoice.
  std::vector<std::string> descriptions;
  descriptions.reserve(thanh_toan.size());
  for (const BankPayment& t : thanh_toan) descriptions.push_back(to_lower_full(t.dien_giai));

  std::vector<KiemTraHoaDon20Tr> out;
  out.reserve(hoa_don.size());
  for (const LargePurchase& h : hoa_don) {
    const std::string so_hd = to_lower_full(h.so_hd);
    const std::string mst = to_lower_full(h.mst_nguoi_ban);
    bool paid = false;
    for (size_t i = 0; i < thanh_toan.size() && !paid; ++i) {
      const BankPayment& t = thanh_toan[i];
      // A link settles it whatever the amount: a linked 20,000,000 marks a 50,000,000 invoice
      // paid. Without one, amount and text must both fit.
      paid = (t.hoa_don_id && *t.hoa_don_id == h.id) ||
             (std::fabs(t.phat_sinh_no - h.tong_tien) < kToleranceVnd &&
              (occurs_in(descriptions[i], so_hd) || occurs_in(descriptions[i], mst)));
    }
    out.push_back(KiemTraHoaDon20Tr{.hoa_don_id = h.id,
                                    .so_hd = h.so_hd,
                                    .ky_hieu_hd = h.ky_hieu_hd,
                                    .ngay_hd = h.ngay_hd,
                                    .mst_nguoi_ban = h.mst_nguoi_ban,
                                    .ten_nguoi_ban = h.ten_nguoi_ban,
                                    .tong_tien = h.tong_tien,
                                    .da_thanh_toan_qua_nh = paid,
                                    .ghi_chu_luat = paid ? kGhiChuDaThanhToan : kGhiChuRuiRo});
  }
  return out;
}

Result<std::vector<KiemTraHoaDon20Tr>> ke_toan_kiem_tra_hoa_don_20tr(db::Pool& pool, const std::string& mst,
                                                                     const std::optional<std::string>& tu_ngay,
                                                                     const std::optional<std::string>& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto hoa_don = invoices::purchases_of_at_least(**conn, mst, kLargePurchaseVnd, tu_ngay, den_ngay);
  if (!hoa_don) return hoa_don.err();
  // The literal in this query repeats kLargePurchaseVnd, so a change to the threshold has to be
  // made in both places.
  auto thanh_toan =
      db::query_all_tolerant<BankPayment>(**conn,
                                          "SELECT id, dien_giai, phat_sinh_no, hoa_don_id FROM giao_dich_ngan_hang"
                                          " WHERE mst_cty = ? AND phat_sinh_no >= 20000000.0",
                                          mst);
  if (!thanh_toan) return thanh_toan.err();
  return check_large_purchases(*hoa_don, *thanh_toan);
}

}  // namespace sokara::banking

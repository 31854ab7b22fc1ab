// The bank-payment check of large purchases: a purchase invoice of 20,000,000 VND or more must be paid without cash,
// so each one is listed with whether an imported bank payment for it exists. Reads only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "banking/records.h"
#include "core/result.h"
#include "db/pool.h"
#include "records/fields.h"

namespace sokara::banking {

inline constexpr const char* kGhiChuDaThanhToan = "HỢP LỆ: Đã đối soát có chứng từ thanh toán ngân hàng (Ủy nhiệm chi)";
inline constexpr const char* kGhiChuRuiRo =
    "RỦI RO: Hóa đơn từ 20 triệu bắt buộc thanh toán không dùng tiền mặt (TT 219/2013). Cần bổ sung sao kê/UNC trước "
    "khi kê khai thuế!";

// A purchase invoice as the check reads it (column by column: a value of the wrong kind reads as 0 or "").
using LargePurchase = invoices::PurchaseWithSeller;

// An outgoing bank transaction as the check reads it, the same way (an unreadable link is none).
struct BankPayment {
  int64_t id = 0;
  std::string dien_giai;
  double phat_sinh_no = 0;
  std::optional<int64_t> hoa_don_id;
  static constexpr const char* kRecordName = "BankPayment";
  static auto fields() {
    using records::field;
    using T = BankPayment;
    return std::make_tuple(field("id", &T::id), field("dien_giai", &T::dien_giai),
                           field("phat_sinh_no", &T::phat_sinh_no), field("hoa_don_id", &T::hoa_don_id));
  }
};

// One line per invoice, in order. A payment pays an invoice when it is linked to it, or when its amount is less
// than 100 away from the invoice total and its description (lower-cased) contains the invoice number or else the
// seller's tax code (lower-cased; an empty one never). No date test; one payment may pay several invoices.
std::vector<KiemTraHoaDon20Tr> check_large_purchases(const std::vector<LargePurchase>& hoa_don,
                                                     const std::vector<BankPayment>& thanh_toan);

// The check for the company `mst`: its purchase invoices of 20,000,000 or more (within `tu_ngay`..`den_ngay` by
// `ngay_hd` as text when given, which leaves out undated invoices), newest first, against all its outgoing bank
// transactions of 20,000,000 or more. Only a database failure is an error.
Result<std::vector<KiemTraHoaDon20Tr>> ke_toan_kiem_tra_hoa_don_20tr(db::Pool& pool, const std::string& mst,
                                                                     const std::optional<std::string>& tu_ngay,
                                                                     const std::optional<std::string>& den_ngay);

}  // namespace sokara::banking

// The data of a debt reconciliation and confirmation letter between the company and one partner at a cut-off date:
// both parties, their invoices up to that date with what was settled on each, and the closing balance in figures
// and in words. The front end lays the letter out. Reads only.
#pragma once

#include <string>

#include "banking/records.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::banking {

inline constexpr const char* kTieuDePhaiThu = "BIÊN BẢN ĐỐI CHIẾU VÀ XÁC NHẬN CÔNG NỢ PHẢI THU KHÁCH HÀNG";
inline constexpr const char* kTieuDePhaiTra = "BIÊN BẢN ĐỐI CHIẾU VÀ XÁC NHẬN CÔNG NỢ PHẢI TRẢ NGƯỜI BÁN";
inline constexpr const char* kCanCuPhapLy =
    "Căn cứ vào Chế độ Kế toán Doanh nghiệp ban hành theo Thông tư 200/2014/TT-BTC và Thông tư 133/2016/TT-BTC của Bộ "
    "Tài chính.";

// The letter of the company `mst` with the partner `mst_doi_tac` on `tai_khoan` ("131": the partner's purchases
// from the company, a receivable; anything else: its sales to the company, a payable) at `ngay_chot` (compared with
// the voucher and invoice dates as text). Listed oldest first: the partner's invoices (a cancelled or replaced one
// while the books still hold its booking) and its other debts on the account (a refund, a balance brought forward: its
// voucher's number and date), each with what debt_settlement.h leaves open on it (never below 0) and its total less
// that as settled. The closing balance is the partner's balance on the account at the cut-off, as the journal holds
// it (an invoice the books hold nothing of counted at its total): what it owes on a receivable, what is owed to it on
// a payable, below 0 when the account is on the other side (a customer paid ahead or is owed a refund, a supplier
// was paid ahead); what was settled is the listed totals less it. It is written in words, without its sign, rounded
// to the whole dong. A company or partner that is not stored gives the fallback names ("Doanh nghiệp", "Đối tác").
// Only a database failure is an error.
Result<ThuXacNhanCongNo> ke_toan_thu_xac_nhan_cong_no(db::Pool& pool, const std::string& mst,
                                                      const std::string& mst_doi_tac, const std::string& tai_khoan,
                                                      const std::string& ngay_chot);

}  // namespace sokara::banking

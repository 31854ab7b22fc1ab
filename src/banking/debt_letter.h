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
// the invoice dates as text). Each invoice is listed with what debt_settlement.h leaves open on it (never below 0)
// and its total less that as settled; the closing balance is the invoices' totals less everything settled, never below
// 0, and is written in words rounded to the whole dong. A company or partner that is not stored gives the fallback
// names ("Doanh nghiệp", "Đối tác"). Only a database failure is an error.
Result<ThuXacNhanCongNo> ke_toan_thu_xac_nhan_cong_no(db::Pool& pool, const std::string& mst,
                                                      const std::string& mst_doi_tac, const std::string& tai_khoan,
                                                      const std::string& ngay_chot);

}  // namespace sokara::banking

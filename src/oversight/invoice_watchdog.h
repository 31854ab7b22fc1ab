// The invoice-status watchdog: a company's purchase invoices of a period that endanger the input VAT it claimed
// (cancelled by the seller, issued by a high-risk seller, replaced or adjusted), each with its kind, level,
// explanation and estimated penalty, and the counts and totals of the scan. Reads only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"
#include "invoices/period_reads.h"
#include "oversight/high_risk_sellers.h"
#include "oversight/records.h"

namespace sokara::oversight {

// The judge of purchase invoices, one after another, as the scan below judges them: the risky-invoice entry of a row,
// or none when none of the four kinds applies. The status texts met are lower-cased and tested once each (they repeat
// over thousands of invoices). The kinds are tried in this order, the first that applies being the only one; texts
// are tested as plain substrings of their Unicode lower case:
// - cancelled ("NGUY_HIEM"): `trang_thai` contains "hủy" or "xóa" or is exactly "3", or `ket_qua_kiem_tra`
//   contains "đã bị hủy";
// - a seller on the high-risk list ("NGUY_HIEM");
// - replaced ("CANH_BAO"): `trang_thai` contains "bị thay thế" or is exactly "4";
// - adjusted ("CANH_BAO"): `trang_thai` contains "bị điều chỉnh" or is exactly "5".
// Only an original is replaced or adjusted: a replacing or adjusting invoice ("Hóa đơn thay thế", "Hóa đơn điều
// chỉnh") names its original in `ma_hd_goc` and is judged by its own status like any other.
// A "NGUY_HIEM" invoice's estimated penalty is its tax plus 20 % of its amount before tax; a "CANH_BAO" one's is 0.
class PurchaseJudge {
 public:
  explicit PurchaseJudge(const HighRiskSellers& sellers);
  ~PurchaseJudge();
  PurchaseJudge(const PurchaseJudge&) = delete;
  PurchaseJudge& operator=(const PurchaseJudge&) = delete;

  std::optional<HoaDonRuiRo> operator()(const invoices::PurchaseStatusRow& row);

 private:
  struct Statuses;
  const HighRiskSellers& sellers_;
  std::unique_ptr<Statuses> statuses_;
};

// Scans the purchase invoices of `mst` dated from `tu_ngay` (absent: 2000-01-01) to `den_ngay` (absent: 2099-12-31),
// newest first, each judged by a PurchaseJudge. A failed read is "Lỗi truy vấn hóa đơn mua vào: " followed by the
// database's text.
Result<KetQuaQuetHoaDon> watchdog_quet_trang_thai_hoa_don(db::Pool& pool, const std::string& mst,
                                                          const std::optional<std::string>& tu_ngay,
                                                          const std::optional<std::string>& den_ngay,
                                                          const HighRiskSellers& sellers, const Clock& clock);

}  // namespace sokara::oversight

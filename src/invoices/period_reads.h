// Reads of a company's invoices for the reports that judge them over a period: the purchase invoices with their
// status columns, and the count and sums of one direction. Read-only; a stored value of the wrong kind reads as an
// empty text or 0 instead of failing the read (db/tolerant_rows.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "records/fields.h"

namespace sokara::invoices {

// A purchase invoice with what judging it needs: amounts, seller, and the status texts the portal gave it.
struct PurchaseStatusRow {
  int64_t id = 0;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  double tong_tien = 0;
  double tien_thue = 0;
  double tien_truoc_thue = 0;
  std::string trang_thai;
  std::optional<std::string> ket_qua_kiem_tra;
  std::optional<std::string> ma_hd_goc;
  static constexpr const char* kRecordName = "PurchaseStatusRow";
  static auto fields() {
    using records::field;
    using P = PurchaseStatusRow;
    return std::make_tuple(field("id", &P::id), field("so_hd", &P::so_hd), field("ky_hieu_hd", &P::ky_hieu_hd),
                           field("ngay_hd", &P::ngay_hd), field("mst_nguoi_ban", &P::mst_nguoi_ban),
                           field("ten_nguoi_ban", &P::ten_nguoi_ban), field("tong_tien", &P::tong_tien),
                           field("tien_thue", &P::tien_thue), field("tien_truoc_thue", &P::tien_truoc_thue),
                           field("trang_thai", &P::trang_thai), field("ket_qua_kiem_tra", &P::ket_qua_kiem_tra),
                           field("ma_hd_goc", &P::ma_hd_goc));
  }
};

// Hands every purchase invoice of `mst` dated from `tu_ngay` to `den_ngay` (text comparison, both ends included;
// an undated invoice never) to `visit`, newest date first, then the latest stored. The row handed over is reused
// for the next one: `visit` copies what it keeps. The error is the database's text.
Status for_each_purchase_dated_within(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                      const std::string& den_ngay,
                                      const std::function<void(const PurchaseStatusRow&)>& visit);

// The count of a set of invoices and the sums of their amounts (an amount that is not a number adds 0).
struct InvoiceTotals {
  int64_t so_hd = 0;
  double tien_truoc_thue = 0;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "InvoiceTotals";
  static auto fields() {
    using records::field;
    return std::make_tuple(field("so_hd", &InvoiceTotals::so_hd),
                           field("tien_truoc_thue", &InvoiceTotals::tien_truoc_thue),
                           field("tong_tien", &InvoiceTotals::tong_tien));
  }
};

// A window of invoice dates, compared as text with both ends included; an undated invoice is in no window.
struct DateWindow {
  std::string tu_ngay;
  std::string den_ngay;
};

// The totals of the invoices of `mst` in direction `chieu` ("ban_ra" or "mua_vao"), of every date or, with a
// window, of the dates in it. The error is the database's text.
Result<InvoiceTotals> sum_invoices(db::Pool& pool, const std::string& mst, const std::string& chieu,
                                   const std::optional<DateWindow>& window);

}  // namespace sokara::invoices

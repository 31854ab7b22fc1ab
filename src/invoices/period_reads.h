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
#include "invoices/columns.h"
#include "invoices/counting.h"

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
  static constexpr const char* kRecordName = "PurchaseStatusRow";
  static auto fields() {
    using P = PurchaseStatusRow;
    return std::make_tuple(col::id(&P::id), col::so_hd(&P::so_hd), col::ky_hieu_hd(&P::ky_hieu_hd),
                           col::ngay_hd.or_default(&P::ngay_hd), col::mst_nguoi_ban(&P::mst_nguoi_ban),
                           col::ten_nguoi_ban(&P::ten_nguoi_ban), col::tong_tien(&P::tong_tien),
                           col::tien_thue(&P::tien_thue), col::tien_truoc_thue(&P::tien_truoc_thue),
                           col::trang_thai(&P::trang_thai), col::ket_qua_kiem_tra(&P::ket_qua_kiem_tra));
  }
};

// Hands every purchase invoice of `mst` dated from `tu_ngay` to `den_ngay` (text comparison, both ends included;
// an undated invoice never), or only the counted ones (counting.h), to `visit`, newest date first, then the latest
// stored. The row handed over is reused for the next one: `visit` copies what it keeps. The error is the database's
// text.
Status for_each_purchase_dated_within(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                      const std::string& den_ngay,
                                      const std::function<void(const PurchaseStatusRow&)>& visit, Counting counting);

// The count of a set of invoices and the sums of their amounts (an amount that is not a number adds 0).
struct InvoiceTotals {
  int64_t so_hd = 0;
  double tien_truoc_thue = 0;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "InvoiceTotals";
  static auto fields() {
    using T = InvoiceTotals;
    return std::make_tuple(col::count_of_rows("so_hd")(&T::so_hd),
                           col::total_of(col::tien_truoc_thue)(&T::tien_truoc_thue),
                           col::total_of(col::tong_tien)(&T::tong_tien));
  }
};

// A window of invoice dates, compared as text with both ends included; an undated invoice is in no window.
struct DateWindow {
  std::string tu_ngay;
  std::string den_ngay;
};

// The totals of the counted invoices (counting.h) of `mst` in direction `chieu` ("ban_ra" or "mua_vao"), of every
// date or, with a window, of the dates in it. The error is the database's text.
Result<InvoiceTotals> sum_invoices(db::Pool& pool, const std::string& mst, const std::string& chieu,
                                   const std::optional<DateWindow>& window);

// A buyer of a company's sales invoices with the sum of their totals; the tax code and name as the invoices carry
// them (none when NULL).
struct BuyerTotal {
  std::optional<std::string> mst_nguoi_mua;
  std::optional<std::string> ten_nguoi_mua;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "BuyerTotal";
  static auto fields() {
    using B = BuyerTotal;
    return std::make_tuple(col::mst_nguoi_mua(&B::mst_nguoi_mua), col::ten_nguoi_mua(&B::ten_nguoi_mua),
                           col::total_of(col::tong_tien)(&B::tong_tien));
  }
};

// The `limit` buyers of `mst`'s counted sales invoices of every date with the largest sums of `tong_tien`, largest
// first; invoices of one tax code and name (NULL with NULL) form one buyer. The error is the database's text.
Result<std::vector<BuyerTotal>> largest_buyers(db::Pool& pool, const std::string& mst, int limit);

// An invoice as a listing of one direction shows it (the VAT listing, the import layout for other accounting
// software): a text that is NULL or not text reads as "" (the buyer's as none), an amount that is NULL or not a number
// as 0.
struct ListedInvoice {
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::optional<std::string> mst_nguoi_mua;
  std::optional<std::string> ten_nguoi_mua;
  double tien_truoc_thue = 0;
  std::string thue_suat;
  double tien_thue = 0;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "ListedInvoice";
  static auto fields() {
    using R = ListedInvoice;
    return std::make_tuple(col::so_hd(&R::so_hd), col::ky_hieu_hd(&R::ky_hieu_hd), col::ngay_hd.or_default(&R::ngay_hd),
                           col::mst_nguoi_ban(&R::mst_nguoi_ban), col::ten_nguoi_ban(&R::ten_nguoi_ban),
                           col::mst_nguoi_mua(&R::mst_nguoi_mua), col::ten_nguoi_mua(&R::ten_nguoi_mua),
                           col::tien_truoc_thue(&R::tien_truoc_thue), col::thue_suat(&R::thue_suat),
                           col::tien_thue(&R::tien_thue), col::tong_tien(&R::tong_tien));
  }
};

// The counted invoices of `mst` in direction `chieu` dated `tu_ngay` to `den_ngay` (text comparison, both ends
// included), by date then number as text. The error is the database's text.
Result<std::vector<ListedInvoice>> invoices_for_listing(db::Pool& pool, const std::string& mst,
                                                        const std::string& chieu, const std::string& tu_ngay,
                                                        const std::string& den_ngay);

}  // namespace sokara::invoices

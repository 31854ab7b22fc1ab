// Reads of the invoices that vouchers are made from: the invoices of a window that no voucher of their company names
// yet, as the auto-journal proposal and the invoice vouchers read them, and the date an invoice is stored with, which
// the posting's lock check compares. Read-only; a stored value of the wrong kind reads as an empty text or 0 instead
// of failing the read (db/tolerant_rows.h). An invoice is posted once any voucher of its company names it, whatever
// the voucher's kind or source.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "invoices/columns.h"

namespace sokara::invoices {

// An invoice with its parties, amounts and goods-line JSON (the detail table's text, else the invoice row's older
// column; none when neither is text); a buyer without tax code or name reads as "".
struct InvoiceToPropose {
  int64_t id = 0;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::string mst_nguoi_mua;
  std::string ten_nguoi_mua;
  double tien_truoc_thue = 0;
  double tien_thue = 0;
  std::string thue_suat;
  std::optional<std::string> detail_json;
  static constexpr const char* kRecordName = "InvoiceToPropose";
  static auto fields() {
    using I = InvoiceToPropose;
    return std::make_tuple(col::id(&I::id), col::so_hd(&I::so_hd), col::ky_hieu_hd(&I::ky_hieu_hd),
                           col::ngay_hd.or_default(&I::ngay_hd), col::mst_nguoi_ban(&I::mst_nguoi_ban),
                           col::ten_nguoi_ban(&I::ten_nguoi_ban), col::mst_nguoi_mua.or_default(&I::mst_nguoi_mua),
                           col::ten_nguoi_mua.or_default(&I::ten_nguoi_mua), col::tien_truoc_thue(&I::tien_truoc_thue),
                           col::tien_thue(&I::tien_thue), col::thue_suat(&I::thue_suat),
                           col::detail_json_of_detail_table(&I::detail_json));
  }
};

// The unposted invoices of `mst` in direction `chieu` dated `tu_ngay` to `den_ngay` (text comparison, both ends
// included), oldest first (then by id); with a non-empty `ids`, only those of them. The error is the database's text.
Result<std::vector<InvoiceToPropose>> unposted_invoices_to_propose(db::Connection& conn, const std::string& mst,
                                                                   const std::string& chieu, const std::string& tu_ngay,
                                                                   const std::string& den_ngay,
                                                                   const std::optional<std::vector<int64_t>>& ids);

// An invoice with the amounts of its voucher.
struct InvoiceAmounts {
  int64_t id = 0;
  std::string so_hd;
  std::string ngay_hd;
  double tien_truoc_thue = 0;
  double tien_thue = 0;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "InvoiceAmounts";
  static auto fields() {
    using I = InvoiceAmounts;
    return std::make_tuple(col::id(&I::id), col::so_hd(&I::so_hd), col::ngay_hd.or_default(&I::ngay_hd),
                           col::tien_truoc_thue(&I::tien_truoc_thue), col::tien_thue(&I::tien_thue),
                           col::tong_tien(&I::tong_tien));
  }
};

// The unposted invoices of `mst` in direction `chieu` dated `tu_ngay` to `den_ngay` (text comparison, both ends
// included), by id. The error is the database's text.
Result<std::vector<InvoiceAmounts>> unposted_invoice_amounts(db::Pool& pool, const std::string& mst,
                                                             const std::string& chieu, const std::string& tu_ngay,
                                                             const std::string& den_ngay);

// The date stored with invoice `id` of company `mst`; none when there is no such invoice or its date is not text.
Result<std::optional<std::string>> stored_invoice_date(db::Pool& pool, const std::string& mst, int64_t id);

}  // namespace sokara::invoices

// Reads of the invoices that vouchers are made from: the counted invoices of a window or of a company, as the
// auto-journal proposal, the invoice vouchers and the batch posting read them, and one stored invoice, which the
// auto-journal's posting checks the lines it is sent against. Read-only; a stored value of the wrong kind reads as an
// empty text or 0 instead of failing the read (db/tolerant_rows.h).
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

// The counted invoices (counting.h) of `mst` in direction `chieu` dated `tu_ngay` to `den_ngay` (text comparison,
// both ends included), oldest first (then by id); with a non-empty `ids`, only those of them. What the books already
// hold of each is for the caller to ask (books/invoice_booking.h). The error is the database's text.
Result<std::vector<InvoiceToPropose>> invoices_to_propose(db::Connection& conn, const std::string& mst,
                                                          const std::string& chieu, const std::string& tu_ngay,
                                                          const std::string& den_ngay,
                                                          const std::optional<std::vector<int64_t>>& ids);

// An invoice with what a voucher made from it needs: its direction, number, date, status, both parties and its
// amounts; a text that is NULL or not text reads as "" (the addresses as none), an amount as 0, the date as none.
struct InvoiceToPost {
  int64_t id = 0;
  std::string chieu;
  std::string ky_hieu_hd;
  std::string so_hd;
  std::optional<std::string> ngay_hd;
  std::string trang_thai;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::optional<std::string> dia_chi_nguoi_ban;
  std::string mst_nguoi_mua;
  std::string ten_nguoi_mua;
  std::optional<std::string> dia_chi_nguoi_mua;
  double tien_truoc_thue = 0;
  double tien_thue = 0;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "InvoiceToPost";
  static auto fields() {
    using I = InvoiceToPost;
    return std::make_tuple(
        col::id(&I::id), col::chieu(&I::chieu), col::ky_hieu_hd(&I::ky_hieu_hd), col::so_hd(&I::so_hd),
        col::ngay_hd(&I::ngay_hd), col::trang_thai(&I::trang_thai), col::mst_nguoi_ban(&I::mst_nguoi_ban),
        col::ten_nguoi_ban(&I::ten_nguoi_ban), col::dia_chi_nguoi_ban(&I::dia_chi_nguoi_ban),
        col::mst_nguoi_mua.or_default(&I::mst_nguoi_mua), col::ten_nguoi_mua.or_default(&I::ten_nguoi_mua),
        col::dia_chi_nguoi_mua(&I::dia_chi_nguoi_mua), col::tien_truoc_thue(&I::tien_truoc_thue),
        col::tien_thue(&I::tien_thue), col::tong_tien(&I::tong_tien));
  }
};

// The counted invoices of `mst` in direction `chieu` dated `tu_ngay` to `den_ngay` (text comparison, both ends
// included), by id. The error is the database's text.
Result<std::vector<InvoiceToPost>> invoices_to_post(db::Connection& conn, const std::string& mst,
                                                    const std::string& chieu, const std::string& tu_ngay,
                                                    const std::string& den_ngay);

// The counted invoices of `mst`, both directions and every date, by date (undated first) then id.
Result<std::vector<InvoiceToPost>> company_invoices_to_post(db::Connection& conn, const std::string& mst);

// Invoice `id` of company `mst` whatever its status; none when there is no such invoice.
Result<std::optional<InvoiceToPost>> stored_invoice(db::Connection& conn, const std::string& mst, int64_t id);

}  // namespace sokara::invoices

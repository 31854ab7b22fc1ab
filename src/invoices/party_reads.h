// Reads of a company's invoices with their parties and totals, for matching them against payments: the bank
// reconciliation, the 20-million check, the debt ageing and the debt confirmation letter. Read-only; a stored value of
// the wrong kind reads as an empty text or 0 instead of failing the read (db/tolerant_rows.h). Each read runs on the
// caller's connection, so a report reads its invoices and its payments on one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"
#include "invoices/columns.h"

namespace sokara::invoices {

// An invoice with its number, date, total and both parties; a buyer without tax code or name, and an undated invoice,
// read as "".
struct InvoiceWithParties {
  int64_t id = 0;
  std::string chieu;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  double tong_tien = 0;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::string mst_nguoi_mua;
  std::string ten_nguoi_mua;
  static constexpr const char* kRecordName = "InvoiceWithParties";
  static auto fields() {
    using H = InvoiceWithParties;
    return std::make_tuple(col::id(&H::id), col::chieu(&H::chieu), col::so_hd(&H::so_hd),
                           col::ky_hieu_hd(&H::ky_hieu_hd), col::ngay_hd.or_default(&H::ngay_hd),
                           col::tong_tien(&H::tong_tien), col::mst_nguoi_ban(&H::mst_nguoi_ban),
                           col::ten_nguoi_ban(&H::ten_nguoi_ban), col::mst_nguoi_mua.or_default(&H::mst_nguoi_mua),
                           col::ten_nguoi_mua.or_default(&H::ten_nguoi_mua));
  }
};

// The counted invoices (counting.h) of `mst` in direction `chieu` dated `den_ngay` or earlier (text comparison; undated
// never), oldest first (then by id); with `mst_doi_tac`, only those whose seller or buyer has that tax code.
Result<std::vector<InvoiceWithParties>> invoices_dated_up_to(db::Connection& conn, const std::string& mst,
                                                             const std::string& chieu, const std::string& den_ngay,
                                                             const std::optional<std::string>& mst_doi_tac = {});

// The invoices of `mst` in direction `chieu` dated `den_ngay` or earlier that do not count (cancelled or replaced,
// counting.h), oldest first (then by id): what the books held of them stands until the day of its reversal.
Result<std::vector<InvoiceWithParties>> uncounted_invoices_dated_up_to(db::Connection& conn, const std::string& mst,
                                                                       const std::string& chieu,
                                                                       const std::string& den_ngay);

// The `limit` invoices of `mst` with the latest dates, both directions, latest date first (undated last).
Result<std::vector<InvoiceWithParties>> latest_invoices_with_parties(db::Connection& conn, const std::string& mst,
                                                                     int64_t limit);

// Both parties of an invoice with their addresses: the buyer and the addresses none when NULL or not text (the seller
// is never NULL; a stored value that is not text reads as "").
struct InvoiceParties {
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::optional<std::string> dia_chi_nguoi_ban;
  std::optional<std::string> mst_nguoi_mua;
  std::optional<std::string> ten_nguoi_mua;
  std::optional<std::string> dia_chi_nguoi_mua;
  static constexpr const char* kRecordName = "InvoiceParties";
  static auto fields() {
    using P = InvoiceParties;
    return std::make_tuple(col::mst_nguoi_ban(&P::mst_nguoi_ban), col::ten_nguoi_ban(&P::ten_nguoi_ban),
                           col::dia_chi_nguoi_ban(&P::dia_chi_nguoi_ban), col::mst_nguoi_mua(&P::mst_nguoi_mua),
                           col::ten_nguoi_mua(&P::ten_nguoi_mua), col::dia_chi_nguoi_mua(&P::dia_chi_nguoi_mua));
  }
};

// The parties of the first stored invoice (lowest id) of `mst` in direction `chieu` whose seller or buyer has the tax
// code `mst_doi_tac`; none when there is no such invoice.
Result<std::optional<InvoiceParties>> first_invoice_parties(db::Connection& conn, const std::string& mst,
                                                            const std::string& chieu, const std::string& mst_doi_tac);

// A purchase invoice with its seller and total; an undated invoice reads with the date "".
struct PurchaseWithSeller {
  int64_t id = 0;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "PurchaseWithSeller";
  static auto fields() {
    using P = PurchaseWithSeller;
    return std::make_tuple(col::id(&P::id), col::so_hd(&P::so_hd), col::ky_hieu_hd(&P::ky_hieu_hd),
                           col::ngay_hd.or_default(&P::ngay_hd), col::mst_nguoi_ban(&P::mst_nguoi_ban),
                           col::ten_nguoi_ban(&P::ten_nguoi_ban), col::tong_tien(&P::tong_tien));
  }
};

// The counted purchase invoices of `mst` whose total is at least `tong_tien_toi_thieu`, latest date first; each given
// bound of the window (text comparison, both ends included) leaves out undated invoices, an absent one drops its
// condition.
Result<std::vector<PurchaseWithSeller>> purchases_of_at_least(db::Connection& conn, const std::string& mst,
                                                              double tong_tien_toi_thieu,
                                                              const std::optional<std::string>& tu_ngay,
                                                              const std::optional<std::string>& den_ngay);

}  // namespace sokara::invoices

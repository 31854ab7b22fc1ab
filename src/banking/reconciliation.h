// Reconciliation suggestions: for each unreconciled bank transaction of a company, the invoice it most likely pays
// or collects and the entry that would book it, or the voucher that already books it. Only suggests: nothing is
// written.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "banking/records.h"
#include "books/bank_postings.h"
#include "core/result.h"
#include "db/pool.h"
#include "records/fields.h"

namespace sokara::banking {

// A bank transaction as the reconciliation reads it (column by column: a value of the wrong kind reads as 0 or "").
struct ReconciliationTransaction {
  int64_t id = 0;
  std::string ngay_gd;
  std::string dien_giai;
  double phat_sinh_no = 0;
  double phat_sinh_co = 0;
  static constexpr const char* kRecordName = "ReconciliationTransaction";
  static auto fields() {
    using records::field;
    using G = ReconciliationTransaction;
    return std::make_tuple(field("id", &G::id), field("ngay_gd", &G::ngay_gd), field("dien_giai", &G::dien_giai),
                           field("phat_sinh_no", &G::phat_sinh_no), field("phat_sinh_co", &G::phat_sinh_co));
  }
};

inline constexpr const char* kDinhKhoanThuTien = "Nợ 1121 (Tiền gửi NH) / Có 131 (Phải thu KH)";
inline constexpr const char* kDinhKhoanChiTien = "Nợ 331 (Phải trả NCC) / Có 1121 (Tiền gửi NH)";
// What a transaction the books already hold shows in place of an entry to make: "Đã ghi sổ: chứng từ {so_ct}".
std::string booked_text(const std::string& so_ct);

// One suggestion per transaction, in order. Money received (`phat_sinh_co` above 0) is compared with sales
// invoices, every other transaction (its amount `phat_sinh_no`) with purchase invoices. The first invoice, in the
// order given, whose total is less than 100 away from the amount and whose number, the other party's tax code, or
// the other party's name without the words "công ty" occurs in the description (all lower-cased, empty ones never)
// is the match. An invoice may be suggested for several transactions.
//
// A transaction the books already hold is matched and not suggested again: a voucher of `postings` of its date that
// takes its amount into the bank (money received) or pays it out (any other), to the đồng, books it whatever its
// other account (a receipt against 131, a capital contribution against 411), each voucher one transaction. The
// vouchers are handed out over the transactions in order, in three rounds: a transaction that matched an invoice
// takes a voucher linked to that invoice, else one naming some invoice or partner; one that matched none takes a
// voucher naming nothing; then any transaction still without one takes any voucher left. It shows booked_text in
// place of the entry, and the voucher's invoice when it is one of `hoa_don` (else the match above, if any).
std::vector<DoiSoatGoiY> suggest_reconciliations(const std::vector<ReconciliationTransaction>& giao_dich,
                                                 const std::vector<ReconciliationInvoice>& hoa_don,
                                                 const std::vector<books::BankPosting>& postings = {});

// What the suggestions of one company are made from: its 200 newest unreconciled transactions (by `ngay_gd`
// descending, undated last), its 500 newest invoices of both directions (by `ngay_hd` descending) and its vouchers
// through the bank dated within the transactions' days (books/bank_postings.h).
struct ReconciliationData {
  std::vector<ReconciliationTransaction> giao_dich;
  std::vector<ReconciliationInvoice> hoa_don;
  std::vector<books::BankPosting> postings;
};

// Reads them for the company `mst`; a stored value of the wrong kind reads as 0 or empty text, and only a database
// failure is an error.
Result<ReconciliationData> read_reconciliation_data(db::Connection& conn, const std::string& mst);

// The suggestions for the company `mst`: suggest_reconciliations over read_reconciliation_data.
Result<std::vector<DoiSoatGoiY>> ke_toan_doi_soat_ngan_hang(db::Pool& pool, const std::string& mst);

}  // namespace sokara::banking

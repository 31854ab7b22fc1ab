// What the debt reports count as settled on an invoice: the journal lines, on the opposite side of the debt account,
// of the vouchers linked to the invoice. The invoice's own posting raises the debt and never settles it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "books/linked_line_sums.h"
#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::banking {

// The invoices whose debt an account holds: "ban_ra" (sales) when the account is exactly "131", receivables;
// "mua_vao" (purchases) for any other text, payables.
std::string direction_of_account(std::string_view tai_khoan);

// The amount settled on each invoice of one company against one account, one summing query per invoice.
//
// A receivable (131, sales) is raised by a debit of the account and settled by a credit of it; a payable (any other
// account, purchases) is raised by a credit and settled by a debit. So only the lines whose credit account (for
// 131) or debit account (otherwise) is the account count, in every voucher of the company whose `hoa_don_id` is
// the invoice: a generated posting "Nợ 131 / Có 511" leaves a sale open, a receipt "Nợ 1121 / Có 131" settles it.
class SettledAmounts {
 public:
  // Prepares the summing query on `conn`, which must outlive the object.
  static Result<SettledAmounts> prepare(db::Connection& conn, std::string mst_cty, std::string tai_khoan);

  // The total settled on the invoice `hoa_don_id` (0 when nothing is); only a database failure is an error.
  Result<double> of(int64_t hoa_don_id);

 private:
  SettledAmounts(books::LinkedLineSums sums, std::string mst_cty, std::string tai_khoan)
      : sums_(std::move(sums)), mst_cty_(std::move(mst_cty)), tai_khoan_(std::move(tai_khoan)) {}

  books::LinkedLineSums sums_;
  std::string mst_cty_;
  std::string tai_khoan_;
};

}  // namespace sokara::banking

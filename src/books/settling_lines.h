// The journal lines of a company's debts on one account, for the debt reports: every line on one side of the account
// or of an account below it dated up to a day, that names a partner or lies in a voucher linked to an invoice, with
// the partner and the invoice (on the settling side, a credit of a receivable or a debit of a payable: what settles
// debts; on the raising side: what raises them); and what the vouchers of each invoice raise. What raises a debt
// (the invoice's own posting on the other side) is never among the settling lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

struct SettlingLine {
  std::optional<std::string> partner_mst;  // the tax code of the partner the line names; none: it names none
  std::optional<std::string> partner_ten;  // that partner's name; none when it names none or the name is not text
  std::optional<int64_t> hoa_don_id;       // the invoice its voucher is linked to; none: no invoice
  double so_tien = 0;                      // a value that is not a number reads as 0
  std::string so_ct;                       // its voucher's number and date ("" when not text)
  std::string ngay_ct;
};

enum class SettlingSide { Debit, Credit };  // which account of a line (`tk_no` or `tk_co`) it is read by

// The lines of company `mst_cty` whose `side` account is `tai_khoan` or begins with it (nothing falls under the empty
// account), in vouchers of that company dated `den_ngay` or earlier (text comparison), that name a partner or lie in a
// voucher linked to an invoice, by voucher date, voucher and line. A partner of another company is not this
// company's: its line counts as naming none. The error is the database's text.
Result<std::vector<SettlingLine>> settling_lines(db::Connection& conn, std::string_view mst_cty,
                                                 std::string_view tai_khoan, SettlingSide side,
                                                 std::string_view den_ngay);

// What the vouchers linked to one invoice put on an account: the sum of their lines on its raising `side` (the side
// opposite the settling one: a debit of a receivable, a credit of a payable) dated `den_ngay` or earlier.
struct RaisedDebt {
  int64_t hoa_don_id = 0;
  double so_tien = 0;  // a value that is not a number adds 0
};

// For every invoice whose vouchers (of company `mst_cty`, linked to it) post on `side` of `tai_khoan` or an account
// below it at any date, what those lines raise through `den_ngay` (text comparison), by invoice id. An invoice whose
// vouchers never raise on the account is not listed (nothing falls under the empty account). The error is the
// database's text.
Result<std::vector<RaisedDebt>> raised_by_invoice(db::Connection& conn, std::string_view mst_cty,
                                                  std::string_view tai_khoan, SettlingSide side,
                                                  std::string_view den_ngay);

}  // namespace sokara::books

// What the debt reports count as settled on each invoice of one account: every payment the books hold for the
// invoice's partner, settling that partner's oldest invoices first, so what a partner's invoices leave open is what
// the books say it owes.
//
// A payment is a settling line (books/settling_lines.h) dated up to the cut-off: a credit of a receivable (131 and the
// accounts below it, sales), a debit of a payable (any other account, purchases), that names the partner or lies in
// a voucher linked to one of the partner's invoices. The invoice's own posting raises the debt on the other side and
// never settles it: a generated "Nợ 131 / Có 511" leaves a sale open, a receipt "Nợ 1121 / Có 131" naming the
// customer settles its oldest sales.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "banking/records.h"
#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::banking {

// The invoices whose debt an account holds: "ban_ra" (sales) when the account is exactly "131", receivables;
// "mua_vao" (purchases) for any other text, payables.
std::string direction_of_account(std::string_view tai_khoan);

// The amount settled on each of `invoices` (the counted invoices of one direction of company `mst`, dated up to
// `den_ngay`), by invoice id. The payments of a partner (its tax code compared without white space; an invoice's
// partner is its buyer for a sale, its seller for a purchase) settle its invoices by date, then id, each up to its
// total; an invoice whose total is below 0 (an adjustment lowering the debt) settles nothing and adds what it
// lowers to its partner's payments; what is paid beyond the invoices is left over. Only a database failure is an
// error.
Result<std::map<int64_t, double>> settled_by_invoice(db::Connection& conn, const std::string& mst,
                                                     const std::string& tai_khoan,
                                                     const std::vector<ReconciliationInvoice>& invoices,
                                                     const std::string& den_ngay);

}  // namespace sokara::banking

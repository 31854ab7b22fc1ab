// What the debt reports count as owed and still open on each invoice of one account: what went on the partner's
// account for the invoice, less every payment the books hold for its partner, settling that partner's oldest invoices
// first, so what a partner's invoices leave open is what the books say it owes.
//
// Owed: what the invoice's own vouchers (linked to it by `hoa_don_id`) raise on the account or an account below it
// (a debit of a receivable, 131 and below, sales; a credit of a payable, any other account, purchases) through the
// cut-off: a purchase whose lines were partly paid in cash (6428 against 111) owes only what went on 331. An invoice
// the books hold nothing of on that side yet owes its total. An invoice that no longer counts (cancelled or replaced)
// owes only what its vouchers still hold through the cut-off: its booking until the day of its reversal, nothing
// after it, nothing when it was never booked.
//
// A payment is a settling line (books/settling_lines.h) dated up to the cut-off: a credit of a receivable, a debit of
// a payable, that names the partner or lies in a voucher linked to one of the partner's invoices. The invoice's own
// posting raises the debt on the other side and never settles it: a generated "Nợ 131 / Có 511" leaves a sale open,
// a receipt "Nợ 1121 / Có 131" naming the customer settles its oldest sales.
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

// What one invoice owes and what of it is left open.
struct InvoiceDebt {
  double owed = 0;     // what went on the partner's account for it (its total while the books hold nothing of it)
  double con_lai = 0;  // owed less what settled it; below 0 only for an adjustment lowering the debt (see below)
};

// The debt of each of `invoices` (the counted invoices of one direction of company `mst`, dated up to `den_ngay`) and
// of `uncounted` (those of the same that do not count), by invoice id. The payments of a partner (its tax code compared
// without white space; an invoice's partner is its buyer for a sale, its seller for a purchase) settle its invoices by
// date, then id, each up to what it owes; an invoice that owes less than 0 (an adjustment lowering the debt) adds what
// it lowers to those payments, and what of that the partner's invoices do not take stays open on the adjustment as a
// negative amount (the latest adjustments keep theirs), so the partner's invoices add up to its balance. What is paid
// beyond the invoices and the adjustments is left over. Only a database failure is an error.
Result<std::map<int64_t, InvoiceDebt>> open_debts(db::Connection& conn, const std::string& mst,
                                                  const std::string& tai_khoan,
                                                  const std::vector<ReconciliationInvoice>& invoices,
                                                  const std::vector<ReconciliationInvoice>& uncounted,
                                                  const std::string& den_ngay);

}  // namespace sokara::banking

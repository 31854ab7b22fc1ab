// What the debt reports count as owed and still open on each invoice of one account: what went on the partner's
// account for the invoice, less every payment the books hold for its partner, settling that partner's oldest debts
// first; with its other debts and what it paid beyond them, what a partner's lines leave open is what the books say
// it owes (or is owed).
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
// a receipt "Nợ 1121 / Có 131" naming the customer settles its oldest sales. A line on the raising side in a voucher
// linked to none of the invoices that names a partner is one of its other debts: a refund "Nợ 131 / Có 1121" takes
// back what a customer paid beyond its invoices.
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

// A debt of a partner that no invoice of the report holds: what one voucher linked to none of them raises on the
// partner's account (a refund paid back to a customer, a balance brought forward, a charge typed by hand).
struct OtherDebt {
  std::string partner;      // the partner's tax code without white space
  std::string partner_ten;  // its name as its row holds it
  std::string so_ct;        // the voucher's number and date
  std::string ngay_ct;
  double owed = 0;
  double con_lai = 0;  // owed less what settled it
};

// What a partner's account holds beyond its invoices and other debts: what it paid ahead or beyond them (an advance,
// an overpayment, a payment for an invoice since cancelled), as what is left open on the account's own side, so below
// 0 when paid ahead.
struct PartnerRemainder {
  std::string partner;  // the partner's tax code without white space
  std::string partner_ten;
  double con_lai = 0;
};

// The debts of one account, partner by partner: for each the invoices, the other debts and the remainder add up to
// its balance on the account at the cut-off, an invoice the books hold nothing of counted at its total.
struct OpenDebts {
  std::map<int64_t, InvoiceDebt> invoices;   // by invoice id
  std::vector<OtherDebt> others;             // by the date of their vouchers, then voucher
  std::vector<PartnerRemainder> remainders;  // by partner; none that is 0
};

// A tax code as partners are told apart: without white space.
std::string partner_key(std::string_view mst);

// The debts of `invoices` (the counted invoices of one direction of company `mst`, dated up to `den_ngay`) and of
// `uncounted` (those of the same that do not count), by invoice id, and of every partner the account names. The
// payments of a partner (its tax code compared without white space; an invoice's partner is its buyer for a sale, its
// seller for a purchase) settle its invoices and its other debts by date, then id, each up to what it owes; an invoice
// that owes less than 0 (an adjustment lowering the debt) adds what it lowers to those payments, and what of that the
// partner's debts do not take stays open on the adjustment as a negative amount (the latest adjustments keep theirs).
// What is paid beyond every debt is the partner's remainder, below 0. So the partner's invoices, other debts and
// remainder add up to its balance. Only a database failure is an error.
Result<OpenDebts> open_debts(db::Connection& conn, const std::string& mst, const std::string& tai_khoan,
                             const std::vector<ReconciliationInvoice>& invoices,
                             const std::vector<ReconciliationInvoice>& uncounted, const std::string& den_ngay);

}  // namespace sokara::banking

// Read-only listings of a company's journal lines: the general ledger of one account with the accounts below it, the
// general journal of a date range, and the debit and credit sums of one account per partner. Dates are voucher
// dates compared as text, both ends included.
#pragma once

#include <string>
#include <vector>

#include "book_reports/records.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::book_reports {

// Every line of `mst` in the range that debits or credits `tai_khoan` or an account below it (whose number begins
// with it and is longer; nothing is below the empty number), by voucher date, voucher id and line id, each row
// naming the account of its side: the amount in the debit column when the line debits that account, else in the
// credit column; with the two totals, which are those of the account's row in the detailed trial balance. A line
// whose two accounts both lie at or below `tai_khoan` shows twice, debit first; one with the same account on both
// sides shows once, as a debit.
Result<AccountLedger> ke_toan_so_cai(db::Pool& pool, const std::string& mst, const std::string& tai_khoan,
                                     const std::string& tu_ngay, const std::string& den_ngay);

// Every money line of `mst` in the range, by voucher date, voucher id and line id: a line with an account on either
// side. A line without any account moves only stock (a receipt of goods whose value the books already hold) and is
// the stock card's, not the journal's, so the journal adds up to the trial balance's turnover.
Result<std::vector<DongNhatKy>> lay_dong_so_nhat_ky(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                                    const std::string& den_ngay);

// Per partner named on the company's lines (all dates), the sums of `tai_khoan` debited and credited, by partner
// name; `con_lai` is debit minus credit whatever the account's nature.
Result<PartnerBalances> ke_toan_cong_no(db::Pool& pool, const std::string& mst, const std::string& tai_khoan);

}  // namespace sokara::book_reports

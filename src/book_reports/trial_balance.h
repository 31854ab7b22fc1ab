// Trial balances of a company's journal lines over a date range: the turnover per account with its two totals, and
// the detailed trial balance over the chart of accounts with opening balance, turnover and closing balance.
#pragma once

#include <string>

#include "book_reports/records.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::book_reports {

// The accounts with lines in the range, their turnover and its two totals; balanced when the totals differ by less
// than 1. The error is the database's text.
Result<TurnoverTrialBalance> ke_toan_can_doi_tai_khoan(db::Pool& pool, const std::string& mst,
                                                       const std::string& tu_ngay, const std::string& den_ngay);

// One row per account of the chart (the company's own and the shared ones, deleted ones too, by account number; the
// company's own row wins over a shared one of the same number) and per account with lines that the chart lacks (the
// name the standard chart of the company's regime gives it, or none; one level below the account it falls under, or
// level 1), in ascending order of the number, each with any
// turnover before or within the range. An account carries its own lines and those of every account whose number
// begins with its own (511 shows 5111 too). Balances are split into sides by the account's nature (numbers starting
// with 1, 2, 6 or 8 are debit-natured, all others credit-natured). The grand totals add the rows that fall under no
// other row, so each line counts there once and the turnover totals are the journal's own debit and credit sums.
Result<BangCanDoiTaiKhoan> ke_toan_bang_can_doi_tai_khoan_chi_tiet(db::Pool& pool, const std::string& mst,
                                                                   const std::string& tu_ngay,
                                                                   const std::string& den_ngay);

}  // namespace sokara::book_reports

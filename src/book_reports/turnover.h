// The debit and credit turnover of every account of a company over a date range, read from its journal lines: the
// base of the trial balances, the tax-filing XML, period-end closing, the income statement and the tax inspection;
// and the debits of one account whose description names a kind of cost.
//
// A line adds its `so_tien` to the debit turnover of its `tk_no` and to the credit turnover of its `tk_co`; a side
// without account adds nothing and an account that is not text counts as "". The company is the line's own
// `mst_cty`, the date its voucher's `ngay_ct`, compared as text with both ends included. Accounts are compared
// whole: 5111 is never 511.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "book_reports/records.h"
#include "books/closed_periods.h"
#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::book_reports {

// One row per account that stands on a side of a line of `mst` dated from `tu_ngay` to `den_ngay`, in ascending
// byte order of the account; the error is the database's text.
Result<std::vector<PhatSinhTaiKhoan>> tong_hop_phat_sinh_tai_khoan(db::Pool& pool, std::string_view mst,
                                                                   std::string_view tu_ngay, std::string_view den_ngay);

// The same read on `conn`, inside a transaction open on it: a writer that books from the turnover (the closing)
// reads it as it writes, so no voucher committed meanwhile escapes it.
Result<std::vector<PhatSinhTaiKhoan>> tong_hop_phat_sinh_tai_khoan(db::Connection& conn, std::string_view mst,
                                                                   std::string_view tu_ngay, std::string_view den_ngay);

// The source of the closing vouchers (closing.h), whose lines only move balances into 911.
inline constexpr std::string_view kClosingSource = books::kClosingSource;

// The turnover of the range without the lines of its closing vouchers: what the range earned and spent, whether or
// not it was closed since. An account whose only lines are closing lines is listed with 0 and 0.
Result<std::vector<PhatSinhTaiKhoan>> turnover_before_closing(db::Pool& pool, std::string_view mst,
                                                              std::string_view tu_ngay, std::string_view den_ngay);

// The turnover before a range (lines dated before `tu_ngay`: the opening balances) and within it, from one pass.
struct OpeningAndPeriodTurnover {
  std::vector<PhatSinhTaiKhoan> truoc_ky;  // accounts in ascending byte order
  std::vector<PhatSinhTaiKhoan> trong_ky;
};
Result<OpeningAndPeriodTurnover> opening_and_period_turnover(db::Pool& pool, std::string_view mst,
                                                             std::string_view tu_ngay, std::string_view den_ngay);

// The sum of `so_tien` of a company's journal lines per pair of debit and credit account, whatever their date, in
// ascending byte order of the pair. A line belongs to the company of its voucher; an account that is not text counts
// as "" and an amount that is not a number adds 0. The error is the database's text.
struct PairTurnover {
  std::string tk_no;
  std::string tk_co;
  double so_tien = 0;
};
Result<std::vector<PairTurnover>> turnover_by_account_pair(db::Pool& pool, std::string_view mst);

}  // namespace sokara::book_reports

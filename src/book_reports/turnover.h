// The debit and credit turnover of every account of a company over a date range, read from its journal lines: the
// base of the trial balances, the tax-filing XML, period-end closing and the income statement.
//
// A line adds its `so_tien` to the debit turnover of its `tk_no` and to the credit turnover of its `tk_co`; a side
// without account adds nothing and an account that is not text counts as "". The company is the line's own
// `mst_cty`, the date its voucher's `ngay_ct`, compared as text with both ends included. Accounts are compared
// whole: 5111 is never 511.
#pragma once

#include <string_view>
#include <vector>

#include "book_reports/records.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::book_reports {

// One row per account that stands on a side of a line of `mst` dated from `tu_ngay` to `den_ngay`, in ascending
// byte order of the account; the error is the database's text.
Result<std::vector<PhatSinhTaiKhoan>> tong_hop_phat_sinh_tai_khoan(db::Pool& pool, std::string_view mst,
                                                                  std::string_view tu_ngay, std::string_view den_ngay);

// The turnover before a range (lines dated before `tu_ngay`: the opening balances) and within it, from one pass.
struct OpeningAndPeriodTurnover {
  std::vector<PhatSinhTaiKhoan> truoc_ky;  // accounts in ascending byte order
  std::vector<PhatSinhTaiKhoan> trong_ky;
};
Result<OpeningAndPeriodTurnover> opening_and_period_turnover(db::Pool& pool, std::string_view mst, std::string_view tu_ngay,
                                                       std::string_view den_ngay);

}  // namespace sokara::book_reports

// The income statement of a company over a date range: the sixteen lines of the statement of business results,
// each with its code, caption, source account and amount, computed from the range's turnover per account without the
// lines of its closing vouchers, so a range that holds a closing shows what it earned and spent.
#pragma once

#include <string>
#include <vector>

#include "book_reports/records.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::book_reports {

// The sixteen lines from `turnover` (one row per account). An account's balance is credit minus debit when its number
// starts with 5 or 7, else debit minus credit; a line's account collects every account that begins with its three
// digits (511 takes 5111 too). Pure; amounts unrounded.
std::vector<ChiTieuBaoCao> income_statement_from_turnover(const std::vector<PhatSinhTaiKhoan>& turnover);

// The statement of `mst` from `tu_ngay` to `den_ngay` (turnover_before_closing); the error is the database's text.
Result<std::vector<ChiTieuBaoCao>> ke_toan_bao_cao_ket_qua_kinh_doanh(db::Pool& pool, const std::string& mst,
                                                                      const std::string& tu_ngay,
                                                                      const std::string& den_ngay);

}  // namespace sokara::book_reports

// Reads of the journal's day totals (`journal_day_totals`): the sum and count of journal lines per voucher company,
// voucher date, line company and pair of accounts, which triggers keep in step with `chung_tu` and `but_toan` in the
// transaction of every write. The turnover reports read these few rows per day instead of every line.
//
// A line counts under its voucher's company and stored `ngay_ct` (a line of no voucher counts nowhere); an account
// that is not text counts as "", a missing one as none; an amount that is not a number adds 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"
#include "records/fields.h"

namespace sokara::books {

// The summed amount of some journal lines that debit `tk_no` and credit `tk_co`.
struct AccountPairTotal {
  std::optional<std::string> tk_no;
  std::optional<std::string> tk_co;
  double so_tien = 0;
  static constexpr const char* kRecordName = "AccountPairTotal";
  static auto fields() {
    return std::make_tuple(records::field("tk_no", &AccountPairTotal::tk_no),
                           records::field("tk_co", &AccountPairTotal::tk_co),
                           records::field("so_tien", &AccountPairTotal::so_tien));
  }
};

// The lines whose own `mst_cty` is `mst`, summed per pair of accounts: those dated before `tu_ngay` and those dated
// from `tu_ngay` to `den_ngay`. Dates compare as SQLite compares the stored value with the texts given, so a date
// that is not text never falls in a range of texts. A pair appears when it has a line in the period, even one of 0.
struct PairTotalsByPeriod {
  std::vector<AccountPairTotal> truoc_ky;
  std::vector<AccountPairTotal> trong_ky;
};
Result<PairTotalsByPeriod> line_totals_by_period(db::Pool& pool, std::string_view mst, std::string_view tu_ngay,
                                                 std::string_view den_ngay);

// The same on `conn`, inside a transaction open on it: a writer that books from these sums reads them as it writes.
Result<PairTotalsByPeriod> line_totals_by_period(db::Connection& conn, std::string_view mst, std::string_view tu_ngay,
                                                 std::string_view den_ngay);

// The lines whose own `mst_cty` is `mst`, in the vouchers of `mst` from the source `nguon` dated from `tu_ngay` to
// `den_ngay`, summed per pair of accounts as the day totals sum them (the closing vouchers that a report leaves out
// of its range). Dates compare as line_totals_by_period compares them.
Result<std::vector<AccountPairTotal>> source_line_totals(db::Connection& conn, std::string_view mst,
                                                         std::string_view nguon, std::string_view tu_ngay,
                                                         std::string_view den_ngay);

// The companies of the vouchers that hold lines of `mst` with an account on either side, dated from `tu_ngay` to
// `den_ngay` (dates compare as line_totals_by_period compares them), each once in ascending byte order: where a
// listing of those lines begins, by the vouchers of the period, rather than every line of the company.
Result<std::vector<std::string>> voucher_companies_of_lines(db::Connection& conn, std::string_view mst,
                                                            std::string_view tu_ngay, std::string_view den_ngay);

// The lines of the vouchers of `mst`, whatever their date, summed per pair of accounts.
Result<std::vector<AccountPairTotal>> voucher_line_totals(db::Pool& pool, std::string_view mst);

// The sum of `so_tien` of the lines of `mst` whose debit account is exactly `tk_no` and whose description matches the
// SQL LIKE pattern `dien_giai_like` (ASCII letters in either case, other letters as written), dated from `tu_ngay`
// to `den_ngay` by their voucher; 0 when none. An amount that is not a number adds 0; the error is the database's.
Result<double> sum_debits_described(db::Pool& pool, std::string_view mst, std::string_view tk_no,
                                    std::string_view dien_giai_like, std::string_view tu_ngay,
                                    std::string_view den_ngay);

}  // namespace sokara::books

// What the voucher writer refuses before anything is written, so no report ever meets it: a voucher date that is not
// a calendar day "YYYY-MM-DD" (such a date falls in no period, so no lock and no report of its month would see it),
// and a journal line without a debit or a credit account, with one account on both sides, or on an account in
// neither the company's chart of accounts (its own active rows and the shared ones) nor the standard chart of its
// regime (standard_chart.h). Each refusal is an invalid-input error whose Vietnamese text names what is wrong. (A line
// of an item with neither account moves stock only and books no money; the writer lets it through unchecked.)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "books/standard_chart.h"
#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

// The regime of the company `mst_cty` (its `che_do_ke_toan`); Circular 200 for a tax code the registry lacks. A
// database failure is the error.
Result<Regime> company_regime(db::Connection& conn, std::string_view mst_cty);

// Refuses a voucher date that is not exactly a calendar day "YYYY-MM-DD".
Status check_voucher_date(std::string_view ngay_ct);

// The accounts one company's vouchers may post to, asked on one connection: the regime is read once, the company's
// chart only for an account the standard chart lacks.
class PostableAccounts {
 public:
  static Result<PostableAccounts> of(db::Connection& conn, std::string_view mst_cty);

  Regime regime() const { return regime_; }

  // Whether a line may post to `so_tk`: it is in the standard chart of the regime or among the company's accounts.
  Result<bool> allows(std::string_view so_tk);

  // Refuses the line `line_number` (counted from 1; none for a line written on its own) when it lacks an account,
  // names one account on both sides, or names an account that may not be posted to.
  Status check_line(const std::optional<std::string>& tk_no, const std::optional<std::string>& tk_co,
                    std::optional<std::size_t> line_number);

  // The account to propose for `so_tk`: itself when a line may post to it, else fit_to_regime's account.
  Result<std::string> fit(std::string_view so_tk);

 private:
  PostableAccounts(db::Connection& conn, std::string mst_cty, Regime regime)
      : conn_(&conn), mst_cty_(std::move(mst_cty)), regime_(regime) {}

  db::Connection* conn_;
  std::string mst_cty_;
  Regime regime_;
};

}  // namespace sokara::books

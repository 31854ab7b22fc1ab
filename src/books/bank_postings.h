// The vouchers of a company that move money through its bank accounts (112 and the accounts below it), for the bank
// reconciliation to tell a transaction the books already hold from one still to suggest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

// One voucher with money into or out of the bank.
struct BankPosting {
  int64_t id = 0;
  std::string ngay_ct;
  std::string so_ct;
  std::optional<int64_t> hoa_don_id;  // the invoice it is linked to
  bool names_partner = false;         // one of its lines names a partner of the company
  double vao = 0;                     // its lines debiting 112 or an account below it: money received
  double ra = 0;                      // its lines crediting one: money paid out
};

// The company's vouchers dated from `tu_ngay` to `den_ngay` (text comparison, both ends included) with a line on
// either side of 112 or an account below it, by date and id. An amount that is not a number adds 0. The error is the
// database's text.
Result<std::vector<BankPosting>> bank_postings(db::Connection& conn, std::string_view mst_cty, std::string_view tu_ngay,
                                               std::string_view den_ngay);

}  // namespace sokara::books

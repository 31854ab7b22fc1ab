// The bank transaction list: a company's imported bank transactions, newest first, optionally within a date range.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "banking/records.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::banking {

// At most 500 transactions of the company `mst`, by `ngay_gd` descending then `id` descending (undated ones last).
// `tu_ngay` and `den_ngay`, when given, bound `ngay_gd` as text, compared as sent; undated transactions always pass.
// A stored value of the wrong kind reads as the record's initial value; only a database failure is an error.
Result<std::vector<GiaoDichNganHang>> list_bank_transactions(db::Pool& pool, const std::string& mst,
                                                              const std::optional<std::string>& tu_ngay,
                                                              const std::optional<std::string>& den_ngay);

}  // namespace sokara::banking

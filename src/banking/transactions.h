// The bank transaction list: a company's imported bank transactions, newest first, optionally within a date range;
// and the money paid out with its description, for the checks that look for the payment of an invoice.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "banking/records.h"
#include "core/result.h"
#include "db/pool.h"
#include "records/fields.h"

namespace sokara::banking {

// At most 500 transactions of the company `mst`, by `ngay_gd` descending then `id` descending (undated ones last).
// `tu_ngay` and `den_ngay`, when given, bound `ngay_gd` as text, compared as sent; undated transactions always pass.
// A stored value of the wrong kind reads as the record's initial value; only a database failure is an error.
Result<std::vector<GiaoDichNganHang>> list_bank_transactions(db::Pool& pool, const std::string& mst,
                                                             const std::optional<std::string>& tu_ngay,
                                                             const std::optional<std::string>& den_ngay);

// Money paid out of the bank account by one transaction, with its description.
struct BankOutflow {
  std::optional<std::string> dien_giai;
  double phat_sinh_no = 0;
  static constexpr const char* kRecordName = "BankOutflow";
  static auto fields() {
    return std::make_tuple(records::field("dien_giai", &BankOutflow::dien_giai),
                           records::field("phat_sinh_no", &BankOutflow::phat_sinh_no));
  }
};

// Every bank transaction of the company `mst`, of any date, in stored order. A description that is not text reads as
// none and an amount that is not a number as 0; only a database failure is an error.
Result<std::vector<BankOutflow>> read_bank_outflows(db::Pool& pool, const std::string& mst);

}  // namespace sokara::banking

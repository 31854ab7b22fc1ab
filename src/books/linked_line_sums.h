// Sums of journal lines by the invoice their voucher is linked to: one prepared query, asked again for each invoice,
// over the lines of a company whose debit (or credit) account is a given account, in every voucher whose
// `hoa_don_id` is the invoice. The debt reports count what settles an invoice with it.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

class LinkedLineSums {
 public:
  enum class Side { Debit, Credit };  // which account of a line (`tk_no` or `tk_co`) is compared

  // Prepares the summing query on `conn`, which must outlive the object.
  static Result<LinkedLineSums> prepare(db::Connection& conn, Side side);

  // The sum of `so_tien` over the lines of company `mst_cty` whose `side` account is `tai_khoan`, in the vouchers of
  // that company linked to invoice `hoa_don_id`; 0 when there is none. Only a database failure is an error.
  Result<double> of(std::string_view mst_cty, int64_t hoa_don_id, std::string_view tai_khoan);

 private:
  explicit LinkedLineSums(db::Statement stmt) : stmt_(std::move(stmt)) {}

  db::Statement stmt_;
};

}  // namespace sokara::books

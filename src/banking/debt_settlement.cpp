#include "banking/debt_settlement.h"

#include <utility>

namespace sokara::banking {

namespace {

constexpr std::string_view kReceivableAccount = "131";

}  // namespace

std::string direction_of_account(std::string_view tai_khoan) {
  return tai_khoan == kReceivableAccount ? "ban_ra" : "mua_vao";
}

Result<SettledAmounts> SettledAmounts::prepare(db::Connection& conn, std::string mst_cty, std::string tai_khoan) {
  // The settling side only: a credit of a receivable, a debit of a payable.
  const bool receivable = tai_khoan == kReceivableAccount;
  auto sums = books::LinkedLineSums::prepare(
      conn, receivable ? books::LinkedLineSums::Side::Credit : books::LinkedLineSums::Side::Debit);
  if (!sums) return sums.err();
  return SettledAmounts(std::move(*sums), std::move(mst_cty), std::move(tai_khoan));
}

Result<double> SettledAmounts::of(int64_t hoa_don_id) { return sums_.of(mst_cty_, hoa_don_id, tai_khoan_); }

}  // namespace sokara::banking

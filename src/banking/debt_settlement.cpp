#include "banking/debt_settlement.h"

#include <utility>

namespace sokara::banking {

namespace {

constexpr std::string_view kReceivableAccount = "131";

// ?1 the company, ?2 the invoice, ?3 the account, on the settling side only.
constexpr std::string_view kSettledByCredit =
    "SELECT COALESCE(SUM(bt.so_tien), 0.0) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
    " WHERE ct.mst_cty = ?1 AND ct.hoa_don_id = ?2 AND bt.tk_co = ?3";
constexpr std::string_view kSettledByDebit =
    "SELECT COALESCE(SUM(bt.so_tien), 0.0) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
    " WHERE ct.mst_cty = ?1 AND ct.hoa_don_id = ?2 AND bt.tk_no = ?3";

}  // namespace

std::string direction_of_account(std::string_view tai_khoan) {
  return tai_khoan == kReceivableAccount ? "ban_ra" : "mua_vao";
}

Result<SettledAmounts> SettledAmounts::prepare(db::Connection& conn, std::string mst_cty, std::string tai_khoan) {
  const bool receivable = tai_khoan == kReceivableAccount;
  auto stmt = conn.prepare(receivable ? kSettledByCredit : kSettledByDebit);
  if (!stmt) return stmt.err();
  return SettledAmounts(std::move(*stmt), std::move(mst_cty), std::move(tai_khoan));
}

Result<double> SettledAmounts::of(int64_t hoa_don_id) {
  stmt_.reset();
  if (auto bound = stmt_.bind_all(mst_cty_, hoa_don_id, tai_khoan_); !bound) return bound.err();
  auto row = stmt_.step();
  if (!row) return row.err();
  // An aggregate always yields its one row; COALESCE makes it a number.
  const double settled = *row ? stmt_.column_double(0) : 0.0;
  stmt_.reset();
  return settled;
}

}  // namespace sokara::banking

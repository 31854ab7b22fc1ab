#include "books/settling_lines.h"

#include <fmt/format.h>

namespace sokara::books {

Result<std::vector<SettlingLine>> settling_lines(db::Connection& conn, std::string_view mst_cty,
                                                 std::string_view tai_khoan, SettlingSide side,
                                                 std::string_view den_ngay) {
  const char* account = side == SettlingSide::Credit ? "tk_co" : "tk_no";
  // The account and those below it, found through the company's index of that side: the accounts from the
  // account's own number up to the first that no longer begins with it.
  const std::string sql = fmt::format(
      "SELECT dt.mst, ct.hoa_don_id, CASE WHEN typeof(bt.so_tien) IN ('integer', 'real') THEN bt.so_tien ELSE 0 END"
      " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
      " LEFT JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id AND dt.mst_cty = ct.mst_cty"
      " WHERE bt.mst_cty = ?1 AND bt.{0} >= ?2 AND substr(bt.{0}, 1, length(?2)) = ?2 AND ct.mst_cty = ?1"
      " AND ct.ngay_ct <= ?3 AND (bt.doi_tuong_id IS NOT NULL OR ct.hoa_don_id IS NOT NULL)"
      " ORDER BY ct.ngay_ct, ct.id, bt.id",
      account);
  std::vector<SettlingLine> out;
  if (tai_khoan.empty()) return out;
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst_cty, tai_khoan, den_ngay); !st) return st.err();
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) break;
    SettlingLine line;
    if (stmt->column_type(0) == db::ColumnType::text) line.partner_mst = stmt->column_text(0);
    if (stmt->column_type(1) == db::ColumnType::integer) line.hoa_don_id = stmt->column_int64(1);
    line.so_tien = stmt->column_double(2);
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace sokara::books

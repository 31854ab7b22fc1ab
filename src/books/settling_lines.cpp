#include "books/settling_lines.h"

#include <fmt/format.h>

namespace sokara::books {

namespace {

// The lines of `side` of the account and those below it, found through the company's index of that side (the
// accounts from the account's own number up to the first that no longer begins with it), joined to their vouchers
// `ct` of the same company: the columns `select`, the further joins `join` and the rest of the statement `rest`
// (conditions, grouping, order), with the company, the account and `den_ngay` bound as ?1, ?2 and ?3. `each_row`
// reads every row; nothing falls under the empty account.
template <typename EachRow>
Status read_side(db::Connection& conn, std::string_view mst_cty, std::string_view tai_khoan, SettlingSide side,
                 std::string_view den_ngay, std::string_view select, std::string_view join, std::string_view rest,
                 EachRow each_row) {
  if (tai_khoan.empty()) return {};
  const char* account = side == SettlingSide::Credit ? "tk_co" : "tk_no";
  auto stmt = conn.prepare(fmt::format(
      "SELECT {1} FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id {2}"
      " WHERE bt.mst_cty = ?1 AND bt.{0} >= ?2 AND substr(bt.{0}, 1, length(?2)) = ?2 AND ct.mst_cty = ?1 {3}",
      account, select, join, rest));
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst_cty, tai_khoan, den_ngay); !st) return st;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) return {};
    each_row(*stmt);
  }
}

}  // namespace

Result<std::vector<SettlingLine>> settling_lines(db::Connection& conn, std::string_view mst_cty,
                                                 std::string_view tai_khoan, SettlingSide side,
                                                 std::string_view den_ngay) {
  std::vector<SettlingLine> out;
  auto st =
      read_side(conn, mst_cty, tai_khoan, side, den_ngay,
                "dt.mst, ct.hoa_don_id, CASE WHEN typeof(bt.so_tien) IN ('integer', 'real') THEN bt.so_tien ELSE 0 END,"
                " dt.ten, ct.so_ct, ct.ngay_ct",
                "LEFT JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id AND dt.mst_cty = ct.mst_cty",
                "AND ct.ngay_ct <= ?3 AND (bt.doi_tuong_id IS NOT NULL OR ct.hoa_don_id IS NOT NULL)"
                " ORDER BY ct.ngay_ct, ct.id, bt.id",
                [&](db::Statement& stmt) {
                  const auto text = [&](int column) {
                    return stmt.column_type(column) == db::ColumnType::text ? stmt.column_text(column) : std::string();
                  };
                  SettlingLine line;
                  if (stmt.column_type(0) == db::ColumnType::text) line.partner_mst = stmt.column_text(0);
                  if (stmt.column_type(1) == db::ColumnType::integer) line.hoa_don_id = stmt.column_int64(1);
                  line.so_tien = stmt.column_double(2);
                  if (line.partner_mst && stmt.column_type(3) == db::ColumnType::text) {
                    line.partner_ten = stmt.column_text(3);
                  }
                  line.so_ct = text(4);
                  line.ngay_ct = text(5);
                  out.push_back(std::move(line));
                });
  if (!st) return st.err();
  return out;
}

Result<std::vector<RaisedDebt>> raised_by_invoice(db::Connection& conn, std::string_view mst_cty,
                                                  std::string_view tai_khoan, SettlingSide side,
                                                  std::string_view den_ngay) {
  std::vector<RaisedDebt> out;
  auto st = read_side(conn, mst_cty, tai_khoan, side, den_ngay,
                      "ct.hoa_don_id, TOTAL(CASE WHEN ct.ngay_ct <= ?3 AND typeof(bt.so_tien) IN ('integer', 'real')"
                      " THEN bt.so_tien END)",
                      "", "AND ct.hoa_don_id IS NOT NULL GROUP BY ct.hoa_don_id ORDER BY ct.hoa_don_id",
                      [&](db::Statement& stmt) {
                        if (stmt.column_type(0) == db::ColumnType::integer) {
                          out.push_back(RaisedDebt{stmt.column_int64(0), stmt.column_double(1)});
                        }
                      });
  if (!st) return st.err();
  return out;
}

}  // namespace sokara::books

/*
 * Reads a company's vouchers of a date range with one grouped query and keeps those with a journal
 * line on 112 or an account below it. The database joins each voucher to its lines and adds up the
 * two sides; the loop then drops vouchers without a bank line and copies the rest out.
 */
#include "books/bank_postings.h"

namespace sokara::books {

Result<std::vector<BankPosting>> bank_postings(db::Connection& conn, std::string_view mst_cty, std::string_view tu_ngay,
                                               std::string_view den_ngay) {
  // The company's vouchers of the range through their date index, each summed over all its lines; a partner of
  // another company is not this company's and names none.
  auto stmt = conn.prepare(
      "SELECT ct.id, ct.ngay_ct, ct.so_ct, ct.hoa_don_id, MAX(dt.id IS NOT NULL),"
      " TOTAL(CASE WHEN substr(bt.tk_no, 1, 3) = '112' AND typeof(bt.so_tien) IN ('integer', 'real')"
      " THEN bt.so_tien END),"
      " TOTAL(CASE WHEN substr(bt.tk_co, 1, 3) = '112' AND typeof(bt.so_tien) IN ('integer', 'real')"
      " THEN bt.so_tien END),"
      " MAX(substr(bt.tk_no, 1, 3) = '112' OR substr(bt.tk_co, 1, 3) = '112')"
      " FROM chung_tu ct JOIN but_toan bt ON bt.chung_tu_id = ct.id"
      " LEFT JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id AND dt.mst_cty = ct.mst_cty"
      " WHERE ct.mst_cty = ?1 AND ct.ngay_ct >= ?2 AND ct.ngay_ct <= ?3 GROUP BY ct.id ORDER BY ct.ngay_ct, ct.id");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst_cty, tu_ngay, den_ngay); !st) return st.err();
  std::vector<BankPosting> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) break;
    // The bank test waits until after the grouping because a WHERE on it would drop the voucher's
    // other lines, and with them a partner named only there.
    if (stmt->column_int64(7) == 0) continue;
    BankPosting posting;
    posting.id = stmt->column_int64(0);
    posting.ngay_ct = stmt->column_text(1);
    posting.so_ct = stmt->column_text(2);
    if (stmt->column_type(3) == db::ColumnType::integer) posting.hoa_don_id = stmt->column_int64(3);
    posting.names_partner = stmt->column_int64(4) != 0;
    // A line moving 500 from 1122 to 1121 debits one and credits the other, so it adds 500 to both
    // sums.
    posting.vao = stmt->column_double(5);
    posting.ra = stmt->column_double(6);
    out.push_back(std::move(posting));
  }
  return out;
}

}  // namespace sokara::books

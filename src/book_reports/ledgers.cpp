#include "book_reports/ledgers.h"

#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

// A ledger line as read: its debit account decides the column of its amount.
struct LedgerSourceRow {
  std::string ngay_ct;
  std::string so_ct;
  std::optional<std::string> tk_no;
  double so_tien = 0;
  std::optional<std::string> dien_giai;
  static auto fields() {
    return std::make_tuple(field("ngay_ct", &LedgerSourceRow::ngay_ct), field("so_ct", &LedgerSourceRow::so_ct),
                           field("tk_no", &LedgerSourceRow::tk_no), field("so_tien", &LedgerSourceRow::so_tien),
                           field("dien_giai", &LedgerSourceRow::dien_giai));
  }
};

}  // namespace

Result<SoCai> so_cai(db::Pool& pool, const std::string& mst, const std::string& tai_khoan, const std::string& tu_ngay,
                     const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The lines on the account, found through the account index (mst_cty, tk_no, tk_co) by seeks only: those that
  // debit it; for each other debit account of the company (walked one distinct value at a time), those that credit
  // it; and the credit-only lines without debit account. Walking the index entries instead would read every line of
  // the company.
  constexpr std::string_view sql =
      "WITH RECURSIVE debit_accounts(tk) AS ("
      "SELECT (SELECT MIN(tk_no) FROM but_toan WHERE mst_cty = ?1) UNION ALL"
      " SELECT (SELECT MIN(tk_no) FROM but_toan WHERE mst_cty = ?1 AND tk_no > debit_accounts.tk) FROM debit_accounts"
      " WHERE tk IS NOT NULL) "
      "SELECT ct.ngay_ct AS ngay_ct, ct.so_ct AS so_ct, bt.tk_no AS tk_no, bt.so_tien AS so_tien,"
      " COALESCE(bt.dien_giai, ct.dien_giai) AS dien_giai"
      " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE bt.rowid IN ("
      "SELECT rowid FROM but_toan WHERE mst_cty = ?1 AND tk_no = ?4 UNION ALL"
      " SELECT other.rowid FROM debit_accounts JOIN but_toan other ON other.mst_cty = ?1"
      " AND other.tk_no = debit_accounts.tk AND other.tk_co = ?4 WHERE debit_accounts.tk IS NOT ?4 UNION ALL"
      " SELECT rowid FROM but_toan WHERE mst_cty = ?1 AND tk_no IS NULL AND tk_co = ?4)"
      " AND ct.ngay_ct >= ?2 AND ct.ngay_ct <= ?3 ORDER BY ct.ngay_ct, ct.id, bt.id";
  auto lines = db::query_all_tolerant<LedgerSourceRow>(**conn, sql, mst, tu_ngay, den_ngay, tai_khoan);
  if (!lines) return lines.err();
  SoCai out;
  out.tai_khoan = tai_khoan;
  out.items.reserve(lines->size());
  for (auto& line : *lines) {
    // The selection holds only lines on the account: one that does not debit it credits it. A line on both sides
    // counts as a debit.
    const double no = line.tk_no == tai_khoan ? line.so_tien : 0;
    const double co = no == 0 ? line.so_tien : 0;
    out.tong_no += no;
    out.tong_co += co;
    out.items.push_back(DongSoCai{std::move(line.dien_giai), std::move(line.ngay_ct), co, no, std::move(line.so_ct)});
  }
  return out;
}

Result<std::vector<DongNhatKy>> lay_dong_so_nhat_ky(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                                   const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<DongNhatKy>(
      **conn,
      "SELECT ct.ngay_ct AS ngay_ct, ct.so_ct AS so_ct, ct.loai_ct AS loai_ct, bt.tk_no AS tk_no, bt.tk_co AS tk_co,"
      " bt.so_tien AS so_tien, COALESCE(bt.dien_giai, ct.dien_giai) AS dien_giai"
      " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE bt.mst_cty = ? AND ct.ngay_ct >= ?"
      " AND ct.ngay_ct <= ? ORDER BY ct.ngay_ct, ct.id, bt.id",
      mst, tu_ngay, den_ngay);
}

Result<CongNo> cong_no(db::Pool& pool, const std::string& mst, const std::string& tai_khoan) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  constexpr std::string_view sql =
      "SELECT dt.ma_dt AS ma_dt, dt.ten AS ten, SUM(CASE WHEN bt.tk_no = ? THEN bt.so_tien ELSE 0 END) as phat_sinh_no,"
      " SUM(CASE WHEN bt.tk_co = ? THEN bt.so_tien ELSE 0 END) as phat_sinh_co, 0.0 as con_lai"
      " FROM but_toan bt JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id WHERE bt.mst_cty = ?"
      " AND (bt.tk_no = ? OR bt.tk_co = ?) GROUP BY dt.id ORDER BY dt.ten";
  auto rows =
      db::query_all_tolerant<SoDuDoiTuong>(**conn, sql, tai_khoan, tai_khoan, mst, tai_khoan, tai_khoan);
  if (!rows) return rows.err();
  CongNo out{std::move(*rows), tai_khoan};
  // Debit minus credit, whatever the account's nature: a payable shows a negative amount.
  for (auto& row : out.items) row.con_lai = row.phat_sinh_no - row.phat_sinh_co;
  return out;
}

}  // namespace sokara::book_reports

#include "book_reports/ledgers.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

// A ledger line as read, with its voucher's id and its own for the order: its debit account decides the column of its
// amount.
struct LedgerSourceRow {
  int64_t voucher_id = 0;
  int64_t line_id = 0;
  std::string ngay_ct;
  std::string so_ct;
  std::optional<std::string> tk_no;
  double so_tien = 0;
  std::optional<std::string> dien_giai;
  static auto fields() {
    return std::make_tuple(field("voucher_id", &LedgerSourceRow::voucher_id),
                           field("line_id", &LedgerSourceRow::line_id), field("ngay_ct", &LedgerSourceRow::ngay_ct),
                           field("so_ct", &LedgerSourceRow::so_ct), field("tk_no", &LedgerSourceRow::tk_no),
                           field("so_tien", &LedgerSourceRow::so_tien),
                           field("dien_giai", &LedgerSourceRow::dien_giai));
  }
};

}  // namespace

Result<SoCai> ke_toan_so_cai(db::Pool& pool, const std::string& mst, const std::string& tai_khoan,
                             const std::string& tu_ngay, const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  SoCai out;
  out.tai_khoan = tai_khoan;
  std::vector<DongSoCai> read;
  struct OrderKey {
    int64_t voucher_id;
    int64_t line_id;
    size_t row;
  };
  std::vector<OrderKey> keys;
  auto add = [&](const LedgerSourceRow& line) {
    // The selection holds only lines on the account: one that does not debit it credits it. A line on both sides
    // counts as a debit.
    const double no = line.tk_no == tai_khoan ? line.so_tien : 0;
    const double co = no == 0 ? line.so_tien : 0;
    keys.push_back(OrderKey{line.voucher_id, line.line_id, read.size()});
    read.push_back(DongSoCai{line.dien_giai, line.ngay_ct, co, no, line.so_ct});
  };
  // The lines that debit the account, then those that credit it without debiting it, each read from the range of its
  // side's index by the line's copy of its voucher's date (every column is there), then their vouchers, whose own
  // date decides. The copy holds the voucher's date unconverted and the ends are dates, so the range keeps exactly
  // the lines the voucher's date keeps. The lines go to their vouchers in voucher order, so the vouchers are read along
  // their table rather than in date order; the ledger's own order is made below by sorting keys, not whole rows.
  constexpr std::string_view sql =
      "SELECT ct.id AS voucher_id, l.id AS line_id, ct.ngay_ct AS ngay_ct, ct.so_ct AS so_ct, l.tk_no AS tk_no,"
      " l.so_tien AS so_tien, COALESCE(l.dien_giai, ct.dien_giai) AS dien_giai FROM ("
      "SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan INDEXED BY idx_buttoan_mst_no_ngay"
      " WHERE mst_cty = ?1 AND tk_no = ?4 AND ngay_chung_tu >= ?2 AND ngay_chung_tu <= ?3 UNION ALL"
      " SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan INDEXED BY idx_buttoan_mst_co_ngay"
      " WHERE mst_cty = ?1 AND tk_co = ?4 AND ngay_chung_tu >= ?2 AND ngay_chung_tu <= ?3 AND tk_no IS NOT ?4"
      " ORDER BY 1) AS l"
      " JOIN chung_tu ct ON ct.id = l.chung_tu_id WHERE ct.ngay_ct >= ?2 AND ct.ngay_ct <= ?3";
  if (auto st = db::for_each_tolerant<LedgerSourceRow>(**conn, sql, add, mst, tu_ngay, den_ngay, tai_khoan); !st) {
    return st.err();
  }
  // By voucher date, voucher and line, as SQLite orders them: the range's ends are dates, so every voucher date
  // within it is a text (a number sorts before any text, a blob after), and texts compare byte by byte.
  std::sort(keys.begin(), keys.end(), [&](const OrderKey& a, const OrderKey& b) {
    if (const auto by_date = read[a.row].ngay_ct.compare(read[b.row].ngay_ct); by_date != 0) return by_date < 0;
    return std::tie(a.voucher_id, a.line_id) < std::tie(b.voucher_id, b.line_id);
  });
  out.items.reserve(keys.size());
  for (const OrderKey& key : keys) {
    // Summed in the ledger's order, so the totals are those of its rows as shown, to the last bit.
    out.tong_no += read[key.row].phat_sinh_no;
    out.tong_co += read[key.row].phat_sinh_co;
    out.items.push_back(std::move(read[key.row]));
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

Result<CongNo> ke_toan_cong_no(db::Pool& pool, const std::string& mst, const std::string& tai_khoan) {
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

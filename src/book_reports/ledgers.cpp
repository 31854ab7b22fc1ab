#include "book_reports/ledgers.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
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

// A text column as the tolerant reading gives it: a text, or none for anything else.
std::optional<std::string> text_or_none(const db::Statement& stmt, int column) {
  if (stmt.column_type(column) != db::ColumnType::text) return std::nullopt;
  return std::string(stmt.column_text_view(column));
}

// The rows of the account's ledger within the range, the same rows as the plain join of lines and vouchers: the lines
// that debit the account, then those that credit it without debiting it, each read from the range of its side's index
// by the line's copy of its voucher's date (every column is there); then their vouchers, in ascending id so they are
// read along their table, whose own date decides. The copy holds the voucher's date unconverted and the ends are
// dates, so the index's range keeps exactly the lines the voucher's date keeps.
Status visit_lines_in_range(db::Connection& conn, const std::string& mst, const std::string& tai_khoan,
                            const std::string& tu_ngay, const std::string& den_ngay,
                            const std::function<void(const LedgerSourceRow&)>& visit) {
  auto lines = conn.prepare(
      "SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan INDEXED BY idx_buttoan_mst_no_ngay"
      " WHERE mst_cty = ?1 AND tk_no = ?2 AND ngay_chung_tu >= ?3 AND ngay_chung_tu <= ?4 UNION ALL"
      " SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan INDEXED BY idx_buttoan_mst_co_ngay"
      " WHERE mst_cty = ?1 AND tk_co = ?2 AND ngay_chung_tu >= ?3 AND ngay_chung_tu <= ?4 AND tk_no IS NOT ?2");
  if (!lines) return lines.err();
  if (auto st = lines->bind_all(mst, tai_khoan, tu_ngay, den_ngay); !st) return st;
  struct Kept {
    int64_t voucher_id;
    int64_t line_id;
    std::optional<std::string> tk_no;
    double so_tien;
    bool own_dien_giai;  // false: the voucher's (the line's is NULL)
    std::optional<std::string> dien_giai;
  };
  std::vector<Kept> kept;
  for (;;) {
    auto row = lines->step();
    if (!row) return row.err();
    if (!*row) break;
    // Only an integer id can name a voucher.
    if (lines->column_type(0) != db::ColumnType::integer) continue;
    const int64_t voucher_id = lines->column_int64(0);
    const db::ColumnType amount = lines->column_type(3);
    const bool own = lines->column_type(4) != db::ColumnType::null;
    kept.push_back(Kept{voucher_id, lines->column_int64(1), text_or_none(*lines, 2),
                        amount == db::ColumnType::integer || amount == db::ColumnType::real ? lines->column_double(3)
                                                                                           : 0.0,
                        own, own ? text_or_none(*lines, 4) : std::nullopt});
  }
  if (kept.empty()) return {};
  std::vector<int64_t> wanted;
  wanted.reserve(kept.size());
  for (const Kept& k : kept) wanted.push_back(k.voucher_id);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::string list = "[";
  for (const int64_t id : wanted) {
    if (list.size() > 1) list += ',';
    list += std::to_string(id);
  }
  list += ']';
  auto heads = conn.prepare(
      "SELECT c.id, c.ngay_ct, c.so_ct, c.dien_giai FROM json_each(?1) j JOIN chung_tu c ON c.id = j.value"
      " WHERE c.ngay_ct >= ?2 AND c.ngay_ct <= ?3");
  if (!heads) return heads.err();
  if (auto st = heads->bind_all(list, tu_ngay, den_ngay); !st) return st;
  struct Head {
    std::string ngay_ct;
    std::string so_ct;
    std::optional<std::string> dien_giai;
  };
  std::unordered_map<int64_t, Head> by_id;
  by_id.reserve(wanted.size());
  for (;;) {
    auto row = heads->step();
    if (!row) return row.err();
    if (!*row) break;
    by_id[heads->column_int64(0)] = Head{text_or_none(*heads, 1).value_or(""), text_or_none(*heads, 2).value_or(""),
                                          text_or_none(*heads, 3)};
  }
  LedgerSourceRow line;
  for (Kept& k : kept) {
    auto head = by_id.find(k.voucher_id);
    if (head == by_id.end()) continue;
    line.voucher_id = k.voucher_id;
    line.line_id = k.line_id;
    line.ngay_ct = head->second.ngay_ct;
    line.so_ct = head->second.so_ct;
    line.tk_no = std::move(k.tk_no);
    line.so_tien = k.so_tien;
    line.dien_giai = k.own_dien_giai ? std::move(k.dien_giai) : head->second.dien_giai;
    visit(line);
  }
  return {};
}

}  // namespace

Result<AccountLedger> ke_toan_so_cai(db::Pool& pool, const std::string& mst, const std::string& tai_khoan,
                                     const std::string& tu_ngay, const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  AccountLedger out;
  out.tai_khoan = tai_khoan;
  std::vector<LedgerRow> read;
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
    read.push_back(LedgerRow{line.dien_giai, line.ngay_ct, co, no, line.so_ct});
  };
  if (auto st = visit_lines_in_range(**conn, mst, tai_khoan, tu_ngay, den_ngay, add); !st) return st.err();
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

Result<PartnerBalances> ke_toan_cong_no(db::Pool& pool, const std::string& mst, const std::string& tai_khoan) {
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
  PartnerBalances out{std::move(*rows), tai_khoan};
  // Debit minus credit, whatever the account's nature: a payable shows a negative amount.
  for (auto& row : out.items) row.con_lai = row.phat_sinh_no - row.phat_sinh_co;
  return out;
}

}  // namespace sokara::book_reports

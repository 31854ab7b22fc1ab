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

// The ids of the vouchers of every company dated within a range, ascending, read from each company's date index (a
// line is shown by its voucher's date, whichever company the voucher names); none when every voucher is within the
// range, or when a company is kept as something other than text (never written so): the range's date test on each
// line's voucher then decides alone.
Result<std::optional<std::vector<int64_t>>> vouchers_in_range(db::Connection& conn, const std::string& tu_ngay,
                                                              const std::string& den_ngay) {
  using Ids = std::optional<std::vector<int64_t>>;
  // The companies, each found by one step along an index that starts with the company.
  auto first = conn.prepare("SELECT mst_cty FROM chung_tu ORDER BY mst_cty LIMIT 1");
  auto next = conn.prepare("SELECT mst_cty FROM chung_tu WHERE mst_cty > ?1 ORDER BY mst_cty LIMIT 1");
  auto outside = conn.prepare(
      "SELECT EXISTS (SELECT 1 FROM chung_tu WHERE mst_cty = ?1 AND ngay_ct < ?2)"
      " OR EXISTS (SELECT 1 FROM chung_tu WHERE mst_cty = ?1 AND ngay_ct > ?3)");
  if (!first) return first.err();
  if (!next) return next.err();
  if (!outside) return outside.err();
  std::vector<std::string> companies;
  bool any_outside = false;
  db::Statement* company = &*first;
  for (;;) {
    auto row = company->step();
    if (!row) return row.err();
    if (!*row) break;
    if (company->column_type(0) != db::ColumnType::text) return Ids();
    companies.push_back(company->column_text(0));
    company->reset();
    outside->reset();
    if (auto st = outside->bind_all(companies.back(), tu_ngay, den_ngay); !st) return st.err();
    auto left_out = outside->step();
    if (!left_out) return left_out.err();
    if (*left_out && outside->column_int64(0) != 0) any_outside = true;
    next->reset();
    if (auto st = next->bind(1, companies.back()); !st) return st.err();
    company = &*next;
  }
  if (!any_outside) return Ids();
  auto within = conn.prepare("SELECT id FROM chung_tu WHERE mst_cty = ?1 AND ngay_ct >= ?2 AND ngay_ct <= ?3");
  if (!within) return within.err();
  std::vector<int64_t> ids;
  for (const std::string& mst_cty : companies) {
    within->reset();
    if (auto st = within->bind_all(mst_cty, tu_ngay, den_ngay); !st) return st.err();
    for (;;) {
      auto id = within->step();
      if (!id) return id.err();
      if (!*id) break;
      ids.push_back(within->column_int64(0));
    }
  }
  std::sort(ids.begin(), ids.end());
  return Ids(std::move(ids));
}

// A text column as the tolerant reading gives it: a text, or none for anything else.
std::optional<std::string> text_or_none(const db::Statement& stmt, int column) {
  if (stmt.column_type(column) != db::ColumnType::text) return std::nullopt;
  return std::string(stmt.column_text_view(column));
}

// The rows of the account's ledger whose voucher is one of `vouchers` (ascending ids of vouchers dated within the
// range), the same rows the whole query gives: the account's lines are read from the index of each side alone
// (every column is there) and kept by their voucher's id, then only the vouchers of the lines kept are read.
Status visit_lines_of_vouchers(db::Connection& conn, const std::string& mst, const std::string& tai_khoan,
                               const std::string& tu_ngay, const std::string& den_ngay,
                               const std::vector<int64_t>& vouchers,
                               const std::function<void(const LedgerSourceRow&)>& visit) {
  auto lines = conn.prepare(
      "SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan WHERE mst_cty = ?1 AND tk_no = ?2 UNION ALL"
      " SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan WHERE mst_cty = ?1 AND tk_co = ?2"
      " AND tk_no IS NOT ?2");
  if (!lines) return lines.err();
  if (auto st = lines->bind_all(mst, tai_khoan); !st) return st;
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
    if (!std::binary_search(vouchers.begin(), vouchers.end(), voucher_id)) continue;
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

Result<SoCai> ke_toan_so_cai(db::Pool& pool, const std::string& mst, const std::string& tai_khoan,
                             const std::string& tu_ngay, const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto in_range = vouchers_in_range(**conn, tu_ngay, den_ngay);
  if (!in_range) return in_range.err();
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
  if (*in_range) {
    // A range that leaves vouchers out: its lines are told apart by their voucher's id, not by reading the voucher
    // of every line of the account.
    if (auto st = visit_lines_of_vouchers(**conn, mst, tai_khoan, tu_ngay, den_ngay, **in_range, add); !st) {
      return st.err();
    }
  } else {
    // The lines that debit the account, then those that credit it without debiting it, each read from the index of
    // its side alone (every column is there), then their vouchers. SQLite would sort whole rows; their keys are
    // sorted below instead.
    constexpr std::string_view sql =
        "SELECT ct.id AS voucher_id, l.id AS line_id, ct.ngay_ct AS ngay_ct, ct.so_ct AS so_ct, l.tk_no AS tk_no,"
        " l.so_tien AS so_tien, COALESCE(l.dien_giai, ct.dien_giai) AS dien_giai FROM ("
        "SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan WHERE mst_cty = ?1 AND tk_no = ?4 UNION ALL"
        " SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan"
        " WHERE mst_cty = ?1 AND tk_co = ?4 AND tk_no IS NOT ?4) AS l"
        " JOIN chung_tu ct ON ct.id = l.chung_tu_id WHERE ct.ngay_ct >= ?2 AND ct.ngay_ct <= ?3";
    if (auto st = db::for_each_tolerant<LedgerSourceRow>(**conn, sql, add, mst, tu_ngay, den_ngay, tai_khoan); !st) {
      return st.err();
    }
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

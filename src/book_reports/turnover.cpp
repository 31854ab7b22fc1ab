#include "book_reports/turnover.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace sokara::book_reports {

namespace {

// Turnover being summed, per exact account text.
class Sums {
 public:
  void add(const db::Statement& row, int column, double amount, bool debit) {
    const db::ColumnType type = row.column_type(column);
    if (type == db::ColumnType::null) return;
    PhatSinhTaiKhoan& sums = by_account_[type == db::ColumnType::text ? row.column_text(column) : std::string()];
    (debit ? sums.tong_no : sums.tong_co) += amount;
  }

  std::vector<PhatSinhTaiKhoan> sorted() && {
    std::vector<PhatSinhTaiKhoan> out;
    out.reserve(by_account_.size());
    for (auto& [tk, sums] : by_account_) out.push_back(PhatSinhTaiKhoan{tk, sums.tong_no, sums.tong_co});
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.tk < b.tk; });
    return out;
  }

 private:
  std::unordered_map<std::string, PhatSinhTaiKhoan> by_account_;
};

// Columns of the scans below: 0 tk_no, 1 tk_co, 2 so_tien, 3 whether the voucher is dated before the range.
//
// The company's lines are read in the table's own order, each joined to its voucher by id. Summing here rather than
// with GROUP BY spares a sort of two rows per line, and walking the table in row order (instead of through the
// account index, whose order scatters the reads) keeps the reads sequential; the cost is one pass over the journal
// table whatever the range. Dates compare as stored text with the dates given ("+" keeps the column's numeric
// affinity from trying to read every date given as a number, row after row).
constexpr const char* kLinesSelect =
    "SELECT bt.tk_no, bt.tk_co, bt.so_tien, +ct.ngay_ct < ?1 FROM but_toan bt CROSS JOIN chung_tu ct"
    " ON ct.id = bt.chung_tu_id WHERE +bt.mst_cty = ?3";

double amount_of(const db::Statement& row) {
  const db::ColumnType type = row.column_type(2);
  return type == db::ColumnType::integer || type == db::ColumnType::real ? row.column_double(2) : 0.0;
}

// Runs `sql` over (tu_ngay, den_ngay, mst) and adds each line to `before` (when its voucher is dated before
// `tu_ngay`) or to `within`.
Status scan(db::Pool& pool, const std::string& sql, std::string_view mst, std::string_view tu_ngay,
            std::string_view den_ngay, Sums* before, Sums& within) {
  auto conn = pool.acquire();
  if (!conn) return Err{conn.error()};
  auto stmt = (*conn)->prepare(sql);
  if (!stmt) return Err{stmt.error()};
  if (auto st = stmt->bind_all(tu_ngay, den_ngay, mst); !st) return st;
  for (;;) {
    auto row = stmt->step();
    if (!row) return Err{row.error()};
    if (!*row) return {};
    Sums& sums = before && stmt->column_int64(3) != 0 ? *before : within;
    const double amount = amount_of(*stmt);
    sums.add(*stmt, 0, amount, true);
    sums.add(*stmt, 1, amount, false);
  }
}

}  // namespace

Result<std::vector<PhatSinhTaiKhoan>> tong_hop_phat_sinh_tai_khoan(db::Pool& pool, std::string_view mst,
                                                                  std::string_view tu_ngay, std::string_view den_ngay) {
  static const std::string sql = std::string(kLinesSelect) + " AND +ct.ngay_ct >= ?1 AND +ct.ngay_ct <= ?2";
  Sums within;
  if (auto st = scan(pool, sql, mst, tu_ngay, den_ngay, nullptr, within); !st) return Err{st.error()};
  return std::move(within).sorted();
}

Result<PhatSinhDauVaTrongKy> phat_sinh_dau_va_trong_ky(db::Pool& pool, std::string_view mst, std::string_view tu_ngay,
                                                       std::string_view den_ngay) {
  // Not before the range and not after its end: within it (a date is either below `tu_ngay` or not).
  static const std::string sql = std::string(kLinesSelect) + " AND (+ct.ngay_ct < ?1 OR +ct.ngay_ct <= ?2)";
  Sums before, within;
  if (auto st = scan(pool, sql, mst, tu_ngay, den_ngay, &before, within); !st) return Err{st.error()};
  return PhatSinhDauVaTrongKy{std::move(before).sorted(), std::move(within).sorted()};
}

}  // namespace sokara::book_reports

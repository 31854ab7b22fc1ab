#include "book_reports/turnover.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

// Where a voucher's date lies: before the range, within it, or neither (after it, or not comparable).
enum class Period : uint8_t { Neither, Before, Within };

// The period of a voucher from its stored date, with SQLite's own comparison of the stored value with the dates given.
// "+" keeps the column's numeric affinity from trying to read each date given as a number, row after row; dates
// stored as text compare as text either way.
constexpr const char* kPeriodOfDate =
    "CASE WHEN +ngay_ct < ?1 THEN 1 WHEN +ngay_ct >= ?1 AND +ngay_ct <= ?2 THEN 2 ELSE 0 END";

// The period of every voucher of the company, by id: read once through the company's date index, which holds both
// columns, so no voucher row is visited.
class VoucherPeriods {
 public:
  static Result<VoucherPeriods> read(db::Connection& conn, std::string_view mst, std::string_view tu_ngay,
                                     std::string_view den_ngay) {
    auto stmt = conn.prepare(std::string("SELECT id, ") + kPeriodOfDate + " FROM chung_tu WHERE mst_cty = ?3");
    if (!stmt) return stmt.err();
    if (auto st = stmt->bind_all(tu_ngay, den_ngay, mst); !st) return st.err();
    VoucherPeriods out;
    std::vector<std::pair<int64_t, Period>> rows;
    for (;;) {
      auto row = stmt->step();
      if (!row) return row.err();
      if (!*row) break;
      rows.emplace_back(stmt->column_int64(0), static_cast<Period>(stmt->column_int64(1)));
    }
    if (rows.empty()) return out;
    const auto [lo, hi] = std::minmax_element(rows.begin(), rows.end());
    out.base_ = lo->first;
    // Ids are handed out in order, so a company's vouchers mostly fill a range: a table by id where that holds.
    const auto span = static_cast<uint64_t>(hi->first) - static_cast<uint64_t>(lo->first) + 1;
    if (span <= 4 * rows.size() + 4096) {
      out.dense_.assign(span, kAbsent);
      for (const auto& [id, period] : rows) out.dense_[id - out.base_] = static_cast<uint8_t>(period);
    } else {
      for (const auto& [id, period] : rows) out.sparse_.emplace(id, static_cast<uint8_t>(period));
    }
    out.count_ = rows.size();
    return out;
  }

  // The period of the voucher `id` when it is one of the company's.
  std::optional<Period> find(int64_t id) const {
    if (!dense_.empty()) {
      if (id < base_ || static_cast<uint64_t>(id - base_) >= dense_.size()) return std::nullopt;
      const uint8_t p = dense_[id - base_];
      return p == kAbsent ? std::nullopt : std::optional<Period>(static_cast<Period>(p));
    }
    auto it = sparse_.find(id);
    return it == sparse_.end() ? std::nullopt : std::optional<Period>(static_cast<Period>(it->second));
  }

  std::size_t count() const { return count_; }

 private:
  static constexpr uint8_t kAbsent = 0xFF;
  int64_t base_ = 0;
  std::vector<uint8_t> dense_;
  std::unordered_map<int64_t, uint8_t> sparse_;
  std::size_t count_ = 0;
};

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

// Whether the company holds enough of the journal that reading the whole table in row order beats finding its lines
// through the account index, whose order scatters the reads: about one line in eight, judged by vouchers.
Result<bool> company_holds_much_of_the_journal(db::Connection& conn, std::size_t company_vouchers) {
  auto stmt = conn.prepare("SELECT COALESCE(MAX(rowid), 0) FROM chung_tu");
  if (!stmt) return stmt.err();
  auto row = stmt->step();
  if (!row) return row.err();
  const int64_t all_vouchers = *row ? stmt->column_int64(0) : 0;
  return static_cast<int64_t>(company_vouchers) * 8 >= all_vouchers;
}

// Adds each line of `mst` to `before` or `within` by the period of its voucher (lines of other periods, and of no
// voucher, add nothing). The lines are joined to their vouchers here, through a table of the company's vouchers,
// and summed here: SQLite would look every line's voucher up and sort two rows per line to group them.
Status sum_lines(db::Pool& pool, std::string_view mst, std::string_view tu_ngay, std::string_view den_ngay,
                 Sums* before, Sums& within) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto periods = VoucherPeriods::read(**conn, mst, tu_ngay, den_ngay);
  if (!periods) return periods.err();
  auto whole_table = company_holds_much_of_the_journal(**conn, periods->count());
  if (!whole_table) return whole_table.err();
  // Columns: 0 chung_tu_id, 1 tk_no, 2 tk_co, 3 so_tien.
  auto lines = (*conn)->prepare(*whole_table
                                    ? "SELECT chung_tu_id, tk_no, tk_co, so_tien FROM but_toan WHERE +mst_cty = ?"
                                    : "SELECT chung_tu_id, tk_no, tk_co, so_tien FROM but_toan WHERE mst_cty = ?");
  if (!lines) return lines.err();
  if (auto st = lines->bind_all(mst); !st) return st;
  // A line may name a voucher of another company (the join is on the id alone): looked up once each.
  std::unordered_map<int64_t, Period> foreign;
  for (;;) {
    auto row = lines->step();
    if (!row) return row.err();
    if (!*row) return {};
    const int64_t voucher = lines->column_int64(0);
    std::optional<Period> period = periods->find(voucher);
    if (!period) {
      auto it = foreign.find(voucher);
      if (it == foreign.end()) {
        auto stmt = (*conn)->prepare(std::string("SELECT ") + kPeriodOfDate + " FROM chung_tu WHERE id = ?3");
        if (!stmt) return stmt.err();
        if (auto st = stmt->bind_all(tu_ngay, den_ngay, voucher); !st) return st;
        auto found = stmt->step();
        if (!found) return found.err();
        it = foreign.emplace(voucher, *found ? static_cast<Period>(stmt->column_int64(0)) : Period::Neither).first;
      }
      period = it->second;
    }
    Sums* sums = *period == Period::Within ? &within : *period == Period::Before ? before : nullptr;
    if (!sums) continue;
    const db::ColumnType type = lines->column_type(3);
    const double amount =
        type == db::ColumnType::integer || type == db::ColumnType::real ? lines->column_double(3) : 0.0;
    sums->add(*lines, 1, amount, true);
    sums->add(*lines, 2, amount, false);
  }
}

}  // namespace

Result<std::vector<PhatSinhTaiKhoan>> tong_hop_phat_sinh_tai_khoan(db::Pool& pool, std::string_view mst,
                                                                  std::string_view tu_ngay, std::string_view den_ngay) {
  Sums within;
  if (auto st = sum_lines(pool, mst, tu_ngay, den_ngay, nullptr, within); !st) return st.err();
  return std::move(within).sorted();
}

Result<OpeningAndPeriodTurnover> opening_and_period_turnover(db::Pool& pool, std::string_view mst, std::string_view tu_ngay,
                                                       std::string_view den_ngay) {
  Sums before, within;
  if (auto st = sum_lines(pool, mst, tu_ngay, den_ngay, &before, within); !st) return st.err();
  return OpeningAndPeriodTurnover{std::move(before).sorted(), std::move(within).sorted()};
}

namespace {

struct DescribedSum {
  double tong = 0;
  static constexpr const char* kRecordName = "DescribedSum";
  static auto fields() { return std::make_tuple(records::field("tong", &DescribedSum::tong)); }
};

}  // namespace

Result<double> sum_debits_described(db::Pool& pool, std::string_view mst, std::string_view tk_no,
                                    std::string_view dien_giai_like, std::string_view tu_ngay,
                                    std::string_view den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The lines are found through the company's account index, so only the one account's lines are read.
  auto rows = db::query_all_tolerant<DescribedSum>(
      **conn,
      "SELECT TOTAL(CASE WHEN typeof(b.so_tien) IN ('integer', 'real') THEN b.so_tien END) AS tong"
      " FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
      " WHERE b.mst_cty = ?1 AND b.tk_no = ?2 AND b.dien_giai LIKE ?3 AND c.ngay_ct >= ?4 AND c.ngay_ct <= ?5",
      mst, tk_no, dien_giai_like, tu_ngay, den_ngay);
  if (!rows) return rows.err();
  return rows->empty() ? 0.0 : rows->front().tong;
}

Result<std::vector<PairTurnover>> turnover_by_account_pair(db::Pool& pool, std::string_view mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // Columns: 0 tk_no, 1 tk_co, 2 so_tien. Summed here rather than grouped by SQLite, which would sort every line.
  auto lines = (*conn)->prepare(
      "SELECT b.tk_no, b.tk_co, b.so_tien FROM chung_tu c JOIN but_toan b ON b.chung_tu_id = c.id"
      " WHERE c.mst_cty = ?");
  if (!lines) return lines.err();
  if (auto st = lines->bind_all(mst); !st) return st.err();
  const auto account = [&](int column) {
    return lines->column_type(column) == db::ColumnType::text ? lines->column_text(column) : std::string();
  };
  std::map<std::pair<std::string, std::string>, double> sums;
  for (;;) {
    auto row = lines->step();
    if (!row) return row.err();
    if (!*row) break;
    const db::ColumnType type = lines->column_type(2);
    const double amount =
        type == db::ColumnType::integer || type == db::ColumnType::real ? lines->column_double(2) : 0.0;
    sums[{account(0), account(1)}] += amount;
  }
  std::vector<PairTurnover> out;
  out.reserve(sums.size());
  for (auto& [pair, amount] : sums) out.push_back(PairTurnover{pair.first, pair.second, amount});
  return out;
}

}  // namespace sokara::book_reports

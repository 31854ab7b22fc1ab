#include "books/journal_totals.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "db/tolerant_rows.h"

namespace sokara::books {

Result<PairTotalsByPeriod> line_totals_by_period(db::Pool& pool, std::string_view mst, std::string_view tu_ngay,
                                                 std::string_view den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return line_totals_by_period(**conn, mst, tu_ngay, den_ngay);
}

namespace {

// The pair of accounts after `pair` in the order of the day totals' pair index (NULL first, then texts: the
// triggers keep every other account as ""), or the first pair when `pair` is none; none after the last.
Result<std::optional<std::array<std::optional<std::string>, 2>>> next_pair(
    db::Connection& conn, std::string_view mst, const std::optional<std::array<std::optional<std::string>, 2>>& pair) {
  constexpr std::string_view kPairs =
      "SELECT tk_no, tk_co FROM journal_day_totals INDEXED BY idx_journal_day_totals_pairs WHERE mst_cty = ?1";
  const auto first_of = [&](std::string_view tail,
                            const auto&... params) -> Result<std::optional<std::array<std::optional<std::string>, 2>>> {
    auto stmt = conn.prepare_cached(std::string(kPairs) + std::string(tail));
    if (!stmt) return stmt.err();
    if (auto st = (*stmt)->bind_all(mst, params...); !st) return st.err();
    auto row = (*stmt)->step();
    if (!row) return row.err();
    std::optional<std::array<std::optional<std::string>, 2>> found;
    if (*row) {
      found.emplace();
      for (int side = 0; side < 2; ++side) {
        if (!(*stmt)->is_null(side)) (*found)[side] = (*stmt)->column_text(side);
      }
    }
    (*stmt)->reset();
    return found;
  };
  if (!pair) return first_of(" ORDER BY tk_no, tk_co LIMIT 1");
  const auto& [tk_no, tk_co] = *pair;
  // The next credit account of the same debit account, else the first pair of the next debit account.
  auto same_debit = tk_co ? first_of(" AND tk_no IS ?2 AND tk_co > ?3 ORDER BY tk_co LIMIT 1", tk_no, *tk_co)
                          : first_of(" AND tk_no IS ?2 AND tk_co IS NOT NULL ORDER BY tk_co LIMIT 1", tk_no);
  if (!same_debit || *same_debit) return same_debit;
  return tk_no ? first_of(" AND tk_no > ?2 ORDER BY tk_no, tk_co LIMIT 1", *tk_no)
               : first_of(" AND tk_no IS NOT NULL ORDER BY tk_no, tk_co LIMIT 1");
}

// The count and the sum of one pair's day totals dated before `tu_ngay`, or from it to `den_ngay` when that is
// given, in the index's order.
Result<std::pair<int64_t, double>> pair_sum(db::Connection& conn, std::string_view mst,
                                            const std::array<std::optional<std::string>, 2>& pair,
                                            std::string_view tu_ngay, std::optional<std::string_view> den_ngay) {
  auto stmt = conn.prepare_cached(
      den_ngay ? "SELECT COUNT(*), TOTAL(so_tien) FROM journal_day_totals INDEXED BY idx_journal_day_totals_pairs"
                 " WHERE mst_cty = ?1 AND tk_no IS ?2 AND tk_co IS ?3 AND ngay_ct >= ?4 AND ngay_ct <= ?5"
               : "SELECT COUNT(*), TOTAL(so_tien) FROM journal_day_totals INDEXED BY idx_journal_day_totals_pairs"
                 " WHERE mst_cty = ?1 AND tk_no IS ?2 AND tk_co IS ?3 AND ngay_ct < ?4");
  if (!stmt) return stmt.err();
  if (auto st = (*stmt)->bind_all(mst, pair[0], pair[1], tu_ngay); !st) return st.err();
  if (den_ngay) {
    if (auto st = (*stmt)->bind(5, *den_ngay); !st) return st.err();
  }
  auto row = (*stmt)->step();
  if (!row) return row.err();
  std::pair<int64_t, double> out{0, 0};
  if (*row) out = {(*stmt)->column_int64(0), (*stmt)->column_double(1)};
  (*stmt)->reset();
  return out;
}

}  // namespace

Result<PairTotalsByPeriod> line_totals_by_period(db::Connection& conn, std::string_view mst, std::string_view tu_ngay,
                                                 std::string_view den_ngay) {
  // The company's day totals summed per pair, pair by pair along the index that holds them in pair and date order:
  // each pair's rows before the range and those within it are two runs of that index, read and summed by SQLite in
  // the index's order. The stored date is compared as it is (the column has no affinity), with no conversion of
  // the texts given: a row is before the range when it sorts before its first date, within it when it does not and
  // does not sort after its last. A pair is listed in a period only where it has rows there.
  PairTotalsByPeriod out;
  std::optional<std::array<std::optional<std::string>, 2>> pair;
  for (;;) {
    auto next = next_pair(conn, mst, pair);
    if (!next) return next.err();
    if (!*next) break;
    pair = std::move(*next);
    auto before = pair_sum(conn, mst, *pair, tu_ngay, std::nullopt);
    if (!before) return before.err();
    auto within = pair_sum(conn, mst, *pair, tu_ngay, den_ngay);
    if (!within) return within.err();
    if (before->first > 0) out.truoc_ky.push_back(AccountPairTotal{(*pair)[0], (*pair)[1], before->second});
    if (within->first > 0) out.trong_ky.push_back(AccountPairTotal{(*pair)[0], (*pair)[1], within->second});
  }
  return out;
}

Result<std::vector<AccountPairTotal>> source_line_totals(db::Connection& conn, std::string_view mst,
                                                         std::string_view nguon, std::string_view tu_ngay,
                                                         std::string_view den_ngay) {
  // The same counting of accounts and amounts as the day totals' triggers, so the two sums can be taken apart.
  return db::query_all_tolerant<AccountPairTotal>(
      conn,
      "SELECT CASE WHEN typeof(b.tk_no) IN ('text', 'null') THEN b.tk_no ELSE '' END AS tk_no,"
      " CASE WHEN typeof(b.tk_co) IN ('text', 'null') THEN b.tk_co ELSE '' END AS tk_co,"
      " TOTAL(CASE WHEN typeof(b.so_tien) IN ('integer', 'real') THEN b.so_tien ELSE 0 END) AS so_tien"
      " FROM chung_tu c JOIN but_toan b ON b.chung_tu_id = c.id"
      " WHERE c.mst_cty = ?1 AND c.nguon = ?2 AND +c.ngay_ct >= ?3 AND +c.ngay_ct <= ?4 AND b.mst_cty = ?1"
      " GROUP BY 1, 2",
      mst, nguon, tu_ngay, den_ngay);
}

namespace {

struct VoucherCompany {
  std::string voucher_mst_cty;
  static auto fields() { return std::make_tuple(records::field("voucher_mst_cty", &VoucherCompany::voucher_mst_cty)); }
};

}  // namespace

Result<std::vector<std::string>> voucher_companies_of_lines(db::Connection& conn, std::string_view mst,
                                                            std::string_view tu_ngay, std::string_view den_ngay) {
  // A pair with no account on either side holds only lines without any; a side that is not text counts as "".
  auto rows = db::query_all_tolerant<VoucherCompany>(
      conn,
      "SELECT DISTINCT voucher_mst_cty FROM journal_day_totals WHERE mst_cty = ?1 AND ngay_ct >= ?2"
      " AND ngay_ct <= ?3 AND (tk_no IS NOT NULL OR tk_co IS NOT NULL) ORDER BY 1",
      mst, tu_ngay, den_ngay);
  if (!rows) return rows.err();
  std::vector<std::string> out;
  out.reserve(rows->size());
  for (auto& row : *rows) out.push_back(std::move(row.voucher_mst_cty));
  return out;
}

Result<std::vector<AccountPairTotal>> voucher_line_totals(db::Pool& pool, std::string_view mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<AccountPairTotal>(
      **conn,
      "SELECT tk_no, tk_co, TOTAL(so_tien) AS so_tien FROM journal_day_totals WHERE voucher_mst_cty = ?"
      " GROUP BY tk_no, tk_co",
      mst);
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

}  // namespace sokara::books

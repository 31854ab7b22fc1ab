#include "book_reports/turnover.h"

#include <map>
#include <string>

#include "books/journal_totals.h"
#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

// Turnover being summed, per exact account text.
class Sums {
 public:
  // Adds each pair's amount to the debit turnover of its debit account and the credit turnover of its credit
  // account; a side without account adds nothing.
  void add(const std::vector<books::AccountPairTotal>& pairs, double sign = 1) {
    for (const auto& pair : pairs) {
      if (pair.tk_no) by_account_[*pair.tk_no].tong_no += sign * pair.so_tien;
      if (pair.tk_co) by_account_[*pair.tk_co].tong_co += sign * pair.so_tien;
    }
  }

  // Takes the pairs' amounts out again.
  void subtract(const std::vector<books::AccountPairTotal>& pairs) { add(pairs, -1); }

  std::vector<PhatSinhTaiKhoan> sorted() && {
    std::vector<PhatSinhTaiKhoan> out;
    out.reserve(by_account_.size());
    for (auto& [tk, sums] : by_account_) out.push_back(PhatSinhTaiKhoan{tk, sums.tong_no, sums.tong_co});
    return out;
  }

 private:
  std::map<std::string, PhatSinhTaiKhoan> by_account_;
};

}  // namespace

Result<std::vector<PhatSinhTaiKhoan>> tong_hop_phat_sinh_tai_khoan(db::Pool& pool, std::string_view mst,
                                                                   std::string_view tu_ngay,
                                                                   std::string_view den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return tong_hop_phat_sinh_tai_khoan(**conn, mst, tu_ngay, den_ngay);
}

Result<std::vector<PhatSinhTaiKhoan>> tong_hop_phat_sinh_tai_khoan(db::Connection& conn, std::string_view mst,
                                                                   std::string_view tu_ngay,
                                                                   std::string_view den_ngay) {
  auto totals = books::line_totals_by_period(conn, mst, tu_ngay, den_ngay);
  if (!totals) return totals.err();
  Sums within;
  within.add(totals->trong_ky);
  return std::move(within).sorted();
}

Result<std::vector<PhatSinhTaiKhoan>> turnover_before_closing(db::Pool& pool, std::string_view mst,
                                                              std::string_view tu_ngay, std::string_view den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // Both sums from one state of the store, so a closing committed meanwhile is in both or in neither.
  auto snapshot = db::Transaction::begin(**conn);
  if (!snapshot) return snapshot.err();
  auto totals = books::line_totals_by_period(**conn, mst, tu_ngay, den_ngay);
  if (!totals) return totals.err();
  auto closings = books::source_line_totals(**conn, mst, kClosingSource, tu_ngay, den_ngay);
  if (!closings) return closings.err();
  Sums within;
  within.add(totals->trong_ky);
  within.subtract(*closings);
  return std::move(within).sorted();
}

Result<OpeningAndPeriodTurnover> opening_and_period_turnover(db::Pool& pool, std::string_view mst,
                                                             std::string_view tu_ngay, std::string_view den_ngay) {
  auto totals = books::line_totals_by_period(pool, mst, tu_ngay, den_ngay);
  if (!totals) return totals.err();
  Sums before, within;
  before.add(totals->truoc_ky);
  within.add(totals->trong_ky);
  return OpeningAndPeriodTurnover{std::move(before).sorted(), std::move(within).sorted()};
}

Result<std::vector<PairTurnover>> turnover_by_account_pair(db::Pool& pool, std::string_view mst) {
  auto totals = books::voucher_line_totals(pool, mst);
  if (!totals) return totals.err();
  // A missing account counts as "" here, with the accounts that are not text.
  std::map<std::pair<std::string, std::string>, double> sums;
  for (auto& pair : *totals) sums[{pair.tk_no.value_or(""), pair.tk_co.value_or("")}] += pair.so_tien;
  std::vector<PairTurnover> out;
  out.reserve(sums.size());
  for (auto& [pair, amount] : sums) out.push_back(PairTurnover{pair.first, pair.second, amount});
  return out;
}

}  // namespace sokara::book_reports

#include "book_reports/trial_balance.h"

#include <cmath>
#include <unordered_map>

#include "book_reports/turnover.h"
#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

struct ChartAccountRow {
  std::string so_tk;
  std::string ten_tk;
  int64_t cap = 1;
  static auto fields() {
    return std::make_tuple(field("so_tk", &ChartAccountRow::so_tk), field("ten_tk", &ChartAccountRow::ten_tk),
                           field("cap", &ChartAccountRow::cap));
  }
};

struct Sides {
  double no = 0;
  double co = 0;
};

std::unordered_map<std::string, Sides> by_account(const std::vector<PhatSinhTaiKhoan>& rows) {
  std::unordered_map<std::string, Sides> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out[r.tk] = Sides{r.tong_no, r.tong_co};
  return out;
}

Sides find_or_zero(const std::unordered_map<std::string, Sides>& map, const std::string& tk) {
  auto it = map.find(tk);
  return it == map.end() ? Sides{} : it->second;
}

bool debit_natured(const std::string& so_tk) {
  return !so_tk.empty() && (so_tk[0] == '1' || so_tk[0] == '2' || so_tk[0] == '6' || so_tk[0] == '8');
}

// A net balance on the account's own side when positive, on the other side (as its absolute value) when negative.
Sides split(double net, bool debit_nature) {
  if (net >= 0) return debit_nature ? Sides{net, 0} : Sides{0, net};
  return debit_nature ? Sides{0, -net} : Sides{-net, 0};
}

// Balanced: the two totals differ by less than 1 (a difference that is not a number is not balanced).
bool balanced(double no, double co) { return std::abs(no - co) < 1; }

}  // namespace

Result<CanDoiTaiKhoan> can_doi_tai_khoan(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                         const std::string& den_ngay) {
  auto turnover = tong_hop_phat_sinh_tai_khoan(pool, mst, tu_ngay, den_ngay);
  if (!turnover) return turnover.err();
  CanDoiTaiKhoan out;
  out.items.reserve(turnover->size());
  for (const auto& row : *turnover) {
    out.items.push_back(DongCanDoiPhatSinh{row.tong_co, row.tong_no, row.tk});
    out.tong_no += row.tong_no;
    out.tong_co += row.tong_co;
  }
  out.can_doi = balanced(out.tong_no, out.tong_co);
  return out;
}

Result<BangCanDoiTaiKhoan> bang_can_doi_tai_khoan_chi_tiet(db::Pool& pool, const std::string& mst,
                                                           const std::string& tu_ngay, const std::string& den_ngay) {
  std::vector<ChartAccountRow> chart;
  {
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    auto rows = db::query_all_tolerant<ChartAccountRow>(
        **conn,
        "SELECT so_tk, ten_tk, cap FROM danh_muc_tai_khoan WHERE mst_cty = ? OR mst_cty = '' ORDER BY so_tk ASC", mst);
    if (!rows) return rows.err();
    chart = std::move(*rows);
  }
  auto turnover = opening_and_period_turnover(pool, mst, tu_ngay, den_ngay);
  if (!turnover) return turnover.err();
  const auto opening = by_account(turnover->truoc_ky);
  const auto period = by_account(turnover->trong_ky);

  BangCanDoiTaiKhoan out;
  for (auto& account : chart) {
    const Sides op = find_or_zero(opening, account.so_tk);
    const Sides ps = find_or_zero(period, account.so_tk);
    if (op.no == 0 && op.co == 0 && ps.no == 0 && ps.co == 0) continue;
    const bool debit_nature = debit_natured(account.so_tk);
    const Sides dau = split(debit_nature ? op.no - op.co : op.co - op.no, debit_nature);
    const double own_opening = debit_nature ? dau.no - dau.co : dau.co - dau.no;
    const Sides cuoi = split((debit_nature ? ps.no - ps.co : ps.co - ps.no) + own_opening, debit_nature);
    DongCanDoiTaiKhoan row{std::move(account.so_tk), std::move(account.ten_tk), account.cap, dau.no, dau.co,
                           ps.no, ps.co, cuoi.no, cuoi.co};
    if (row.cap == 1) {
      out.tong_dau_no += row.du_dau_no;
      out.tong_dau_co += row.du_dau_co;
      out.tong_ps_no += row.phat_sinh_no;
      out.tong_ps_co += row.phat_sinh_co;
      out.tong_cuoi_no += row.du_cuoi_no;
      out.tong_cuoi_co += row.du_cuoi_co;
    }
    out.items.push_back(std::move(row));
  }
  out.can_doi = balanced(out.tong_ps_no, out.tong_ps_co);
  return out;
}

}  // namespace sokara::book_reports

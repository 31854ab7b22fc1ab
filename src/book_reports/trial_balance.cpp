#include "book_reports/trial_balance.h"

#include <cmath>
#include <map>

#include "book_reports/turnover.h"
#include "books/accounts.h"
#include "books/company_registry.h"
#include "books/standard_chart.h"
#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

struct Sides {
  double no = 0;
  double co = 0;
};

// One row of the detailed trial balance being built: the chart's name and level (an account with lines but no
// chart row has the standard chart's name, and the level below the account it falls under), and its figures with
// those below it.
struct ReportAccount {
  std::string ten_tk;
  int64_t cap = 1;
  bool in_chart = false;
  Sides opening{};
  Sides period{};
};

using ReportAccounts = std::map<std::string, ReportAccount>;

// The account that `so_tk` falls under: the listed account with the longest number that `so_tk` begins with and is
// longer than; none for a top-level account. The empty number falls under nothing and nothing falls under it.
const ReportAccount* nearest_parent(const ReportAccounts& accounts, const std::string& so_tk) {
  for (std::size_t len = so_tk.size(); len-- > 1;) {
    if (auto it = accounts.find(so_tk.substr(0, len)); it != accounts.end()) return &it->second;
  }
  return nullptr;
}

// Calls `f` on the account `so_tk`, which is listed, and on every listed account it falls under.
template <class F>
void for_self_and_parents(ReportAccounts& accounts, const std::string& so_tk, F f) {
  f(accounts.at(so_tk));
  for (std::size_t len = so_tk.size(); len-- > 1;) {
    if (auto it = accounts.find(so_tk.substr(0, len)); it != accounts.end()) f(it->second);
  }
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

Result<TurnoverTrialBalance> ke_toan_can_doi_tai_khoan(db::Pool& pool, const std::string& mst,
                                                       const std::string& tu_ngay, const std::string& den_ngay) {
  auto turnover = tong_hop_phat_sinh_tai_khoan(pool, mst, tu_ngay, den_ngay);
  if (!turnover) return turnover.err();
  TurnoverTrialBalance out;
  out.items.reserve(turnover->size());
  for (const auto& row : *turnover) {
    out.items.push_back(TurnoverTrialBalanceRow{row.tong_co, row.tong_no, row.tk});
    out.tong_no += row.tong_no;
    out.tong_co += row.tong_co;
  }
  out.can_doi = balanced(out.tong_no, out.tong_co);
  return out;
}

Result<BangCanDoiTaiKhoan> ke_toan_bang_can_doi_tai_khoan_chi_tiet(db::Pool& pool, const std::string& mst,
                                                                   const std::string& tu_ngay,
                                                                   const std::string& den_ngay) {
  std::vector<books::ChartAccountRow> chart;
  books::Regime regime = books::Regime::Tt200;
  {
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    auto company = books::company_regime(**conn, mst);
    if (!company) return company.err();
    regime = *company;
    // The company's own row of a number comes before the shared one, and is the one kept.
    auto rows = books::chart_rows(**conn, mst);
    if (!rows) return rows.err();
    chart = std::move(*rows);
  }
  auto turnover = opening_and_period_turnover(pool, mst, tu_ngay, den_ngay);
  if (!turnover) return turnover.err();

  // Every account of the chart and every account with lines, by number; an account's figures are its own lines and
  // those of every account whose number it begins (a sub-account's lines show on its parents too).
  ReportAccounts accounts;
  for (auto& row : chart) {
    accounts.try_emplace(std::move(row.so_tk), ReportAccount{std::move(row.ten_tk), row.cap, true});
  }
  for (const auto* rows : {&turnover->truoc_ky, &turnover->trong_ky}) {
    for (const auto& row : *rows) accounts.try_emplace(row.tk);
  }
  for (auto& [so_tk, account] : accounts) {
    if (account.in_chart) continue;
    // Not in the chart: named as the standard chart of the company's regime names it (blank when it has no such
    // account), one level below the account it falls under, or a top-level account of its own.
    account.ten_tk = std::string(books::standard_account_name(regime, so_tk).value_or(""));
    const ReportAccount* parent = nearest_parent(accounts, so_tk);
    account.cap = parent ? parent->cap + 1 : 1;
  }
  const auto add_up = [&](const std::vector<PhatSinhTaiKhoan>& rows, Sides ReportAccount::*figures) {
    for (const auto& row : rows) {
      for_self_and_parents(accounts, row.tk, [&](ReportAccount& account) {
        (account.*figures).no += row.tong_no;
        (account.*figures).co += row.tong_co;
      });
    }
  };
  add_up(turnover->truoc_ky, &ReportAccount::opening);
  add_up(turnover->trong_ky, &ReportAccount::period);

  BangCanDoiTaiKhoan out;
  for (auto& [so_tk, account] : accounts) {
    const Sides op = account.opening;
    const Sides ps = account.period;
    if (op.no == 0 && op.co == 0 && ps.no == 0 && ps.co == 0) continue;
    const bool debit_nature = debit_natured(so_tk);
    const Sides dau = split(debit_nature ? op.no - op.co : op.co - op.no, debit_nature);
    const double own_opening = debit_nature ? dau.no - dau.co : dau.co - dau.no;
    const Sides cuoi = split((debit_nature ? ps.no - ps.co : ps.co - ps.no) + own_opening, debit_nature);
    DongCanDoiTaiKhoan row{so_tk,  std::move(account.ten_tk), account.cap, dau.no, dau.co, ps.no, ps.co, cuoi.no,
                           cuoi.co};
    // The grand totals add the accounts that fall under no other: each line counts there exactly once.
    if (!nearest_parent(accounts, so_tk)) {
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

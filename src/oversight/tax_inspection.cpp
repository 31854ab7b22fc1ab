#include "oversight/tax_inspection.h"

#include <fmt/format.h>

#include "audit/audit_trail.h"
#include "audit/invoice_chain.h"
#include "banking/transactions.h"
#include "book_reports/turnover.h"
#include "books/journal_totals.h"
#include "core/log.h"
#include "inventory/negative_stock.h"
#include "invoices/period_reads.h"
#include "oversight/inspection_rules.h"

namespace sokara::oversight {

namespace {

// Whether account `tk` is `prefix` or below it.
bool at_or_below(std::string_view tk, std::string_view prefix) { return tk.starts_with(prefix); }

// The journal figures the rules compare, from the turnover of the company's accounts.
struct LedgerFigures {
  double revenue = 0;        // credits to 511 and below within the period
  double cash_in = 0;        // debits to 111 and below up to the end of the period
  double cash_out = 0;       // credits to 111 and below up to the end of the period
  double cost_of_goods = 0;  // debits to 632 and below within the period
};

LedgerFigures ledger_figures(db::Pool& pool, const std::string& mst, const InspectionPeriod& period) {
  LedgerFigures out;
  std::vector<book_reports::PhatSinhTaiKhoan> before;
  std::vector<book_reports::PhatSinhTaiKhoan> within;
  if (period.tu_ngay <= period.den_ngay) {
    auto turnover = book_reports::opening_and_period_turnover(pool, mst, period.tu_ngay, period.den_ngay);
    if (!turnover) return out;
    before = std::move(turnover->truoc_ky);
    within = std::move(turnover->trong_ky);
  } else {
    // No date lies in a period that ends before it starts; the cash balance still runs to its end.
    auto turnover = book_reports::tong_hop_phat_sinh_tai_khoan(pool, mst, "", period.den_ngay);
    if (!turnover) return out;
    before = std::move(*turnover);
  }
  for (const auto* rows : {&before, &within}) {
    for (const book_reports::PhatSinhTaiKhoan& row : *rows) {
      if (at_or_below(row.tk, "111")) {
        out.cash_in += row.tong_no;
        out.cash_out += row.tong_co;
      }
    }
  }
  for (const book_reports::PhatSinhTaiKhoan& row : within) {
    if (at_or_below(row.tk, "511")) out.revenue += row.tong_co;
    if (at_or_below(row.tk, "632")) out.cost_of_goods += row.tong_no;
  }
  return out;
}

}  // namespace

InspectionPeriod inspection_period(const std::optional<std::string>& tu_ngay,
                                   const std::optional<std::string>& den_ngay, const Clock& clock) {
  const auto today = local_today(clock);
  return InspectionPeriod{
      .tu_ngay = tu_ngay ? *tu_ngay : fmt::format("{:04}-01-01", static_cast<int>(today.year())),
      .den_ngay = den_ngay ? *den_ngay
                           : fmt::format("{:04}-{:02}-{:02}", static_cast<int>(today.year()),
                                         static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()))};
}

HealthScore health_score(uint32_t weights) {
  HealthScore out;
  out.diem = weights < 100 ? 100 - weights : 0;
  out.muc_do = out.diem >= 85 ? "AN_TOAN" : out.diem >= 60 ? "CANH_BAO" : "NGUY_HIEM";
  return out;
}

Result<KetQuaThanhTra> chay_thanh_tra_thue(db::Pool& pool, const std::string& mst,
                                           const std::optional<std::string>& tu_ngay,
                                           const std::optional<std::string>& den_ngay, const HighRiskSellers& sellers,
                                           const Clock& clock) {
  KetQuaThanhTra out;
  out.thoi_gian_quet = local_time_stamp(clock);
  const InspectionPeriod period = inspection_period(tu_ngay, den_ngay, clock);

  // Rules 1 and 2 judge only the purchases of listed sellers and the large ones; the others are only counted.
  std::vector<invoices::PurchaseStatusRow> listed;
  std::vector<invoices::PurchaseStatusRow> large;
  auto scanned = invoices::for_each_purchase_dated_within(
      pool, mst, period.tu_ngay, period.den_ngay,
      [&](const invoices::PurchaseStatusRow& row) {
        ++out.tong_hoa_don_quet;
        if (tra_cuu_dn_rui_ro_cao(sellers, row.mst_nguoi_ban)) listed.push_back(row);
        if (row.tong_tien >= kLargePurchaseVnd) large.push_back(row);
      },
      invoices::Counting::CountedOnly);
  if (!scanned) return scanned.err();

  uint32_t weights = 0;
  const auto add = [&](Rule rule, std::optional<LoiThanhTra> found) {
    if (!found) return;
    const RuleInfo& info = rule_info(rule);
    weights += info.weight;
    if (info.adds_to_risk_total) out.tong_tien_rui_ro += found->so_tien_anh_huong;
    out.chi_tiet_loi.push_back(std::move(*found));
  };

  add(Rule::Blacklist, rule_blacklist(listed, sellers));

  if (auto bank = banking::read_bank_outflows(pool, mst)) {
    add(Rule::LargeUnpaidPurchases, rule_large_unpaid_purchases(large, *bank));
  }

  const LedgerFigures ledger = ledger_figures(pool, mst, period);
  auto sales = invoices::sum_invoices(pool, mst, "ban_ra", invoices::DateWindow{period.tu_ngay, period.den_ngay});
  add(Rule::RevenueGap, rule_revenue_gap(sales ? sales->tien_truoc_thue : 0.0, ledger.revenue));

  add(Rule::NegativeCash, rule_negative_cash(ledger.cash_in, ledger.cash_out));

  if (auto interest = books::sum_debits_described(pool, mst, "635", "%lãi vay%", period.tu_ngay, period.den_ngay)) {
    add(Rule::IdleCashWithInterest, rule_idle_cash_with_interest(ledger.cash_in - ledger.cash_out, *interest));
  }

  // The stored stock column of the catalogue is kept by no writer: stock comes from the journal, as the stock card
  // and the negative-stock check count it.
  if (auto items = inventory::items_sold_beyond_stock(pool, mst, period.tu_ngay, period.den_ngay)) {
    add(Rule::NegativeStock, rule_negative_stock(*items));
  }

  add(Rule::CostAboveRevenue, rule_cost_above_revenue(ledger.cost_of_goods, ledger.revenue));

  if (auto chain = audit::check_invoice_chain(pool, mst)) add(Rule::Tampering, rule_tampering(*chain));

  out.tong_so_loi = static_cast<uint32_t>(out.chi_tiet_loi.size());
  auto logged =
      audit::append_audit_log(pool, audit::AuditLogParams{.mst_cty = mst,
                                                          .hanh_dong = "RUN_TAX_AUDIT",
                                                          .bang_du_lieu = "hoa_don",
                                                          .ban_ghi_id = period.tu_ngay + ":" + period.den_ngay,
                                                          .du_lieu_cu = std::nullopt,
                                                          .du_lieu_moi = fmt::format("so_loi={}", out.tong_so_loi),
                                                          .nguoi_thuc_hien = "desktop_user"});
  if (!logged) log_line("DB", "Không ghi được nhật ký kiểm tra thuế ảo: " + logged.error());

  const HealthScore score = health_score(weights);
  out.diem_suc_khoe = score.diem;
  out.muc_do_rui_ro = score.muc_do;
  return out;
}

}  // namespace sokara::oversight

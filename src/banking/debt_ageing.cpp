#include "banking/debt_ageing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <tuple>
#include <vector>

#include "banking/debt_settlement.h"
#include "core/dates.h"
#include "invoices/party_reads.h"

namespace sokara::banking {

namespace {

// Less than one dong left, either way, is no debt.
constexpr double kSmallestDebt = 1.0;

constexpr std::array<std::string_view, 4> kAgeGroups = {"0-30 ngày", "31-60 ngày", "61-90 ngày", ">90 ngày"};

// 0 to 30 days, 31 to 60, 61 to 90, 91 and more.
size_t age_group(int64_t days) { return days <= 30 ? 0 : days <= 60 ? 1 : days <= 90 ? 2 : 3; }

}  // namespace

Result<BaoCaoTuoiNo> ke_toan_bao_cao_tuoi_no(db::Pool& pool, const std::string& mst, const std::string& tai_khoan,
                                             const std::optional<std::string>& ngay_chot, const Clock& clock) {
  std::optional<std::chrono::year_month_day> cut_off;
  if (ngay_chot) cut_off = parse_date(*ngay_chot, DateForm::YearMonthDay);
  if (!cut_off) cut_off = local_today(clock);
  const std::string chieu = direction_of_account(tai_khoan);
  const bool sales = chieu == "ban_ra";

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto hoa_don = invoices::invoices_dated_up_to(**conn, mst, chieu, iso_date(*cut_off));
  if (!hoa_don) return hoa_don.err();
  // An invoice that stopped counting is open while the books still hold its booking: until the day of its reversal.
  auto uncounted = invoices::uncounted_invoices_dated_up_to(**conn, mst, chieu, iso_date(*cut_off));
  if (!uncounted) return uncounted.err();
  auto debts = open_debts(**conn, mst, tai_khoan, *hoa_don, *uncounted, iso_date(*cut_off));
  if (!debts) return debts.err();
  std::vector<const ReconciliationInvoice*> oldest_first;
  oldest_first.reserve(hoa_don->size() + uncounted->size());
  for (const auto* list : {&*hoa_don, &*uncounted}) {
    for (const ReconciliationInvoice& h : *list) oldest_first.push_back(&h);
  }
  std::stable_sort(oldest_first.begin(), oldest_first.end(), [](const auto* a, const auto* b) {
    return std::tie(a->ngay_hd, a->id) < std::tie(b->ngay_hd, b->id);
  });

  BaoCaoTuoiNo report;
  report.tai_khoan = tai_khoan;
  const std::array<double*, kAgeGroups.size()> group_totals = {&report.trong_han_0_30, &report.qua_han_31_60,
                                                               &report.qua_han_61_90, &report.qua_han_tren_90};
  for (const ReconciliationInvoice* invoice : oldest_first) {
    const ReconciliationInvoice& h = *invoice;
    const auto issued = parse_date(h.ngay_hd, DateForm::YearMonthDay);
    const int64_t days = issued ? std::max<int64_t>(0, days_between(*issued, *cut_off)) : 0;
    // What is not left open counts as settled, a part paid in cash when the invoice was booked included.
    const double con_lai = debts->at(h.id).con_lai;
    const double da_thanh_toan = h.tong_tien - con_lai;
    if (!(std::fabs(con_lai) >= kSmallestDebt)) continue;

    const size_t group = age_group(days);
    report.tong_cong_no += con_lai;
    *group_totals[group] += con_lai;
    const std::string& partner_mst = sales ? h.mst_nguoi_mua : h.mst_nguoi_ban;
    report.chi_tiet.push_back(DongTuoiNo{.doi_tuong_id = std::nullopt,
                                         .ma_dt = partner_mst,
                                         .ten_dt = sales ? h.ten_nguoi_mua : h.ten_nguoi_ban,
                                         .mst = partner_mst,
                                         .so_hd = h.so_hd,
                                         .ngay_hd = h.ngay_hd,
                                         .tong_tien = h.tong_tien,
                                         .da_thanh_toan = da_thanh_toan,
                                         .con_lai = con_lai,
                                         .so_ngay_qua_han = days,
                                         .nhom_tuoi_no = std::string(kAgeGroups[group])});
  }
  return report;
}

}  // namespace sokara::banking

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

// The group of what a partner paid ahead or beyond its debts, which is not aged.
constexpr std::string_view kNotAged = "Trả trước";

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
  // The invoices and the other debts, oldest first (an invoice before another debt of its day), each aged from its
  // date.
  struct Row {
    const std::string* ngay;
    int kind;  // 0 an invoice, 1 another debt
    int64_t id;
    DongTuoiNo line;
  };
  std::vector<Row> rows;
  rows.reserve(hoa_don->size() + uncounted->size() + debts->others.size());
  for (const auto* list : {&*hoa_don, &*uncounted}) {
    for (const ReconciliationInvoice& h : *list) {
      // What is not left open counts as settled, a part paid in cash when the invoice was booked included.
      const double con_lai = debts->invoices.at(h.id).con_lai;
      const std::string& partner_mst = sales ? h.mst_nguoi_mua : h.mst_nguoi_ban;
      rows.push_back(Row{&h.ngay_hd, 0, h.id,
                         DongTuoiNo{.doi_tuong_id = std::nullopt,
                                    .ma_dt = partner_mst,
                                    .ten_dt = sales ? h.ten_nguoi_mua : h.ten_nguoi_ban,
                                    .mst = partner_mst,
                                    .so_hd = h.so_hd,
                                    .ngay_hd = h.ngay_hd,
                                    .tong_tien = h.tong_tien,
                                    .da_thanh_toan = h.tong_tien - con_lai,
                                    .con_lai = con_lai,
                                    .so_ngay_qua_han = 0,
                                    .nhom_tuoi_no = ""}});
    }
  }
  for (size_t i = 0; i < debts->others.size(); ++i) {
    const OtherDebt& other = debts->others[i];
    rows.push_back(Row{&other.ngay_ct, 1, static_cast<int64_t>(i),
                       DongTuoiNo{.doi_tuong_id = std::nullopt,
                                  .ma_dt = other.partner,
                                  .ten_dt = other.partner_ten,
                                  .mst = other.partner,
                                  .so_hd = other.so_ct,
                                  .ngay_hd = other.ngay_ct,
                                  .tong_tien = other.owed,
                                  .da_thanh_toan = other.owed - other.con_lai,
                                  .con_lai = other.con_lai,
                                  .so_ngay_qua_han = 0,
                                  .nhom_tuoi_no = ""}});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(*a.ngay, a.kind, a.id) < std::tie(*b.ngay, b.kind, b.id);
  });

  BaoCaoTuoiNo report;
  report.tai_khoan = tai_khoan;
  const std::array<double*, kAgeGroups.size()> group_totals = {&report.trong_han_0_30, &report.qua_han_31_60,
                                                               &report.qua_han_61_90, &report.qua_han_tren_90};
  for (Row& row : rows) {
    DongTuoiNo& line = row.line;
    if (!(std::fabs(line.con_lai) >= kSmallestDebt)) continue;
    const auto issued = parse_date(line.ngay_hd, DateForm::YearMonthDay);
    const int64_t days = issued ? std::max<int64_t>(0, days_between(*issued, *cut_off)) : 0;
    const size_t group = age_group(days);
    report.tong_cong_no += line.con_lai;
    *group_totals[group] += line.con_lai;
    line.so_ngay_qua_han = days;
    line.nhom_tuoi_no = std::string(kAgeGroups[group]);
    report.chi_tiet.push_back(std::move(line));
  }
  // What a partner paid ahead or beyond its debts is a credit on its account: listed after the debts, not aged, so
  // the total is what the account holds.
  for (const PartnerRemainder& remainder : debts->remainders) {
    if (!(std::fabs(remainder.con_lai) >= kSmallestDebt)) continue;
    report.tong_cong_no += remainder.con_lai;
    report.chi_tiet.push_back(DongTuoiNo{.doi_tuong_id = std::nullopt,
                                         .ma_dt = remainder.partner,
                                         .ten_dt = remainder.partner_ten,
                                         .mst = remainder.partner,
                                         .so_hd = "",
                                         .ngay_hd = "",
                                         .tong_tien = 0,
                                         .da_thanh_toan = -remainder.con_lai,
                                         .con_lai = remainder.con_lai,
                                         .so_ngay_qua_han = 0,
                                         .nhom_tuoi_no = std::string(kNotAged)});
  }
  return report;
}

}  // namespace sokara::banking

/*
 * Lists the companies with their invoice totals, voucher count and VAT filing state for the
 * quarter that holds today. current_quarter fixes the dates once, and the same window, deadline
 * and days left then serve all rows. A failed company list ends the call; a failed read for one
 * company leaves that row's defaults in place.
 */
#include "oversight/tax_dashboard.h"

#include <fmt/format.h>

#include "books/company_name.h"
#include "books/vouchers.h"
#include "core/dates.h"
#include "invoices/period_reads.h"
#include "tax_dossiers/dossier_store.h"

namespace sokara::oversight {

CurrentQuarter current_quarter(std::chrono::year_month_day today) {
  using namespace std::chrono;
  CurrentQuarter out;
  out.year = static_cast<int>(today.year());
  // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
  out.quy = static_cast<int>((static_cast<unsigned>(today.month()) - 1) / 3 + 1);
  out.label = fmt::format("Quý {}/{}", out.quy, out.year);
  static constexpr const char* kFirst[] = {"01-01", "04-01", "07-01", "10-01"};
  static constexpr const char* kLast[] = {"03-31", "06-30", "09-30", "12-31"};
  out.tu_ngay = fmt::format("{}-{}", out.year, kFirst[out.quy - 1]);
  out.den_ngay = fmt::format("{}-{}", out.year, kLast[out.quy - 1]);
  // Month arithmetic carries into the next year: quarter 4 goes from December to January, and
  // `last` makes the deadline 31 January. Quarter 1 gives 30 April.
  const year_month after = year{out.year} / month{static_cast<unsigned>(out.quy * 3)} + months{1};
  out.han_nop = year_month_day{after / last};
  return out;
}

std::string muc_do_canh_bao(bool filed, int64_t days_left) {
  // A filed return outranks any day count. After that the bounds rise, so 0 days left, the
  // deadline itself, is khan_cap and not yet qua_han.
  if (filed) return "da_nop";
  if (days_left < 0) return "qua_han";
  if (days_left <= 5) return "khan_cap";
  if (days_left <= 15) return "canh_bao";
  return "an_toan";
}

Result<std::vector<HanNopToKhai>> ke_toan_service_tax_dashboard(db::Pool& pool, const Clock& clock) {
  const auto today = local_today(clock);
  const CurrentQuarter q = current_quarter(today);
  auto companies = books::companies_by_name(pool);
  if (!companies) return companies.err();
  const invoices::DateWindow window{q.tu_ngay, q.den_ngay};
  const int64_t days_left = days_between(today, q.han_nop);
  std::vector<HanNopToKhai> out;
  for (const books::CompanyKey& company : *companies) {
    HanNopToKhai row;
    row.mst = company.mst;
    row.ten_cty = company.ten_cty;
    if (auto buys = invoices::sum_invoices(pool, company.mst, "mua_vao", window)) {
      row.so_hd_mua_vao = buys->so_hd;
      row.tong_tien_mua = buys->tong_tien;
    }
    if (auto sales = invoices::sum_invoices(pool, company.mst, "ban_ra", window)) {
      row.so_hd_ban_ra = sales->so_hd;
      row.tong_tien_ban = sales->tong_tien;
    }
    if (auto vouchers = books::count_vouchers_dated(pool, company.mst, q.tu_ngay, q.den_ngay)) {
      row.so_chung_tu_da_lap = *vouchers;
    }
    auto filed = tax_dossiers::count_accepted_vat_returns(pool, company.mst, q.quy, q.year);
    // A failed count is treated like a count of zero: not filed.
    const bool da_nop = filed && *filed > 0;
    row.ky_hien_tai = q.label;
    row.han_nop_to_khai = iso_date(q.han_nop);
    row.so_ngay_con_lai = days_left;
    row.muc_do_canh_bao = muc_do_canh_bao(da_nop, days_left);
    row.trang_thai_nop = da_nop ? "da_nop" : "chua_nop";
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace sokara::oversight

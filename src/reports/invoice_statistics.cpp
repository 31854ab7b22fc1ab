/*
 * Combines two reads for one company and one calendar year: the invoice totals, then the count of
 * invoices left out of them. A failure of either is returned at once, so a reply never carries
 * totals without their left-out message.
 */
#include "reports/invoice_statistics.h"

#include <cmath>

#include "books/left_out.h"
#include "invoices/counting.h"
#include "invoices/year_totals.h"

namespace sokara::reports {

namespace {

std::optional<double> amount(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

Result<records::ApiReply<InvoiceStatistics>> thong_ke(db::Pool& pool, const std::string& mst, int32_t nam) {
  auto totals = invoices::invoice_totals_of_year(pool, mst, nam);
  if (!totals) return totals.err();
  // The window covers the year the totals were read for: nam 2024 gives "2024-01-01" to
  // "2024-12-31".
  auto left_out = books::count_left_out(
      pool, mst,
      invoices::InvoiceScope::window(std::nullopt, std::to_string(nam) + "-01-01", std::to_string(nam) + "-12-31"));
  if (!left_out) return left_out.err();
  // The difference passes through amount() after the subtraction, so a single non-finite VAT total
  // makes thue_phai_nop none as well.
  return records::api_ok_record(InvoiceStatistics{.ban_ra = totals->ban_ra,
                                                  .chi_phi = amount(totals->chi_phi),
                                                  .doanh_thu = amount(totals->doanh_thu),
                                                  .mua_vao = totals->mua_vao,
                                                  .thue_dau_ra = amount(totals->thue_dau_ra),
                                                  .thue_dau_vao = amount(totals->thue_dau_vao),
                                                  .thue_phai_nop = amount(totals->thue_dau_ra - totals->thue_dau_vao),
                                                  .tong_hoa_don = totals->tong_hd},
                                invoices::with_left_out(std::nullopt, *left_out));
}

}  // namespace sokara::reports

#include "reports/invoice_statistics.h"

#include <cmath>

#include "invoices/year_totals.h"

namespace sokara::reports {

namespace {

Json amount(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace

Result<records::ApiResponse> thong_ke(db::Pool& pool, const std::string& mst, int32_t nam) {
  auto totals = invoices::invoice_totals_of_year(pool, mst, nam);
  if (!totals) return totals.err();
  Json data = Json::object();
  data["ban_ra"] = totals->ban_ra;
  data["chi_phi"] = amount(totals->chi_phi);
  data["doanh_thu"] = amount(totals->doanh_thu);
  data["mua_vao"] = totals->mua_vao;
  data["thue_dau_ra"] = amount(totals->thue_dau_ra);
  data["thue_dau_vao"] = amount(totals->thue_dau_vao);
  data["thue_phai_nop"] = amount(totals->thue_dau_ra - totals->thue_dau_vao);
  data["tong_hoa_don"] = totals->tong_hd;
  return records::api_ok_free(data);
}

}  // namespace sokara::reports

// The yearly totals of one company's invoices: counts and sums per direction over one calendar year, from one
// aggregate query. Read-only.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "db/pool.h"
#include "records/fields.h"

namespace sokara::invoices {

struct YearInvoiceTotals {
  int64_t tong_hd = 0;      // every invoice of the year, both directions
  int64_t ban_ra = 0;       // sales invoices
  int64_t mua_vao = 0;      // purchase invoices
  double doanh_thu = 0;     // sum of tong_tien of the sales invoices
  double chi_phi = 0;       // sum of tong_tien of the purchase invoices
  double thue_dau_ra = 0;   // sum of tien_thue of the sales invoices
  double thue_dau_vao = 0;  // sum of tien_thue of the purchase invoices
  static constexpr const char* kRecordName = "YearInvoiceTotals";
  static auto fields() {
    using Y = YearInvoiceTotals;
    return std::make_tuple(records::field("tong_hd", &Y::tong_hd), records::field("ban_ra", &Y::ban_ra),
                           records::field("mua_vao", &Y::mua_vao), records::field("doanh_thu", &Y::doanh_thu),
                           records::field("chi_phi", &Y::chi_phi), records::field("thue_dau_ra", &Y::thue_dau_ra),
                           records::field("thue_dau_vao", &Y::thue_dau_vao));
  }
};

// The totals of the invoices of `mst` dated in the calendar year `nam` ("{nam}-01-01" <= ngay_hd < "{nam+1}-01-01",
// text comparison, the year written without leading zeros). Only counted invoices count (counting.h); undated ones do
// not; sums are in the invoices' own currency units, without conversion. A value the query cannot give as its type (the
// sums of a year without invoices) reads as 0. Only a database failure is an error.
Result<YearInvoiceTotals> invoice_totals_of_year(db::Pool& pool, const std::string& mst, int32_t nam);

}  // namespace sokara::invoices

// The owner's cash and debt radar of one company over all its books and invoices: cash and bank, receivables and
// payables, revenue and costs, the daily spending rate, the days the money lasts, the five largest customers and a
// one-word assessment with advice. A read of the books or invoices that goes wrong fails the radar with that read's
// error: a figure the radar could not read is never given as zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"
#include "oversight/records.h"

namespace sokara::oversight {

// The journal figures of the radar, each line counted by the first rule of its figure that holds.
struct LedgerPosition {
  double tien_mat = 0;
  double tien_ngan_hang = 0;
  double khoan_phai_thu = 0;
  double khoan_phai_tra = 0;
  double doanh_thu = 0;
  double chi_phi = 0;
};

// Adds `so_tien` of lines debiting `tk_no` and crediting `tk_co` to the figures.
void add_journal_lines(LedgerPosition& position, std::string_view tk_no, std::string_view tk_co, double so_tien);

// Days the available money lasts at `burn_rate_ngay` a day: rounded half away from zero, saturating; 999 when
// nothing is spent and money is left; 0 when no money is left.
int64_t runway_days(double tien_kha_dung, double burn_rate_ngay);

// The assessment and its advice, the first of: money below zero, 1 to 29 days left, a profit, otherwise.
struct Assessment {
  std::string danh_gia;
  std::string loi_khuyen;
};
Assessment assess(double tien_kha_dung, int64_t runway_so_ngay, double loi_nhuan);

// The radar of the company `mst`, stamped with the local time of `clock`. Revenue is the books' (credits to 511,
// 515, 711) when they hold any, else the sum of the company's sales invoices before VAT; costs likewise the books'
// (debits to 632, 635, 641, 642, 811) when they hold any, else the sum of its purchase invoices before VAT: each
// figure net of VAT, and each from the books once they have it. Fails with the error of the first read that fails.
Result<RadarCeo> tinh_radar_ceo(db::Pool& pool, const std::string& mst, const Clock& clock);

}  // namespace sokara::oversight

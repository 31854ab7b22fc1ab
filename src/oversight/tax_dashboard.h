// The filing deadlines of every company: the current calendar quarter's invoices and vouchers, the deadline of its
// quarterly VAT return (form 01/GTGT), the days left and a warning level, and whether an accepted return of that
// quarter and year is among the dossiers downloaded from the tax portal. Reads only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"
#include "oversight/records.h"

namespace sokara::oversight {

// The calendar quarter of a day, with its first and last day and its filing deadline.
struct CurrentQuarter {
  int year = 0;
  int quy = 1;
  std::string label;                    // "Quý 2/2025"
  std::string tu_ngay;                  // "2025-04-01"
  std::string den_ngay;                 // "2025-06-30"
  std::chrono::year_month_day han_nop;  // the last day of the month after the quarter
};
CurrentQuarter current_quarter(std::chrono::year_month_day today);

// The warning level: "da_nop" once filed, else by days left: below 0 "qua_han", 0-5 "khan_cap", 6-15 "canh_bao",
// 16 or more "an_toan".
std::string muc_do_canh_bao(bool filed, int64_t days_left);

// One row per company, in name order; a failed read of one company's figures counts as zero (not filed). The error:
// the company list could not be read.
Result<std::vector<HanNopToKhai>> ke_toan_service_tax_dashboard(db::Pool& pool, const Clock& clock);

}  // namespace sokara::oversight

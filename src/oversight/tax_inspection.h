// The simulated tax inspection of one company over a period: the eight rules of inspection_rules.h run in order over
// the company's invoices, bank transactions, journal lines, items and invoice hash chain; each finding takes its
// rule's weight off a health score of 100; the run ends with one row in the audit trail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"
#include "oversight/high_risk_sellers.h"
#include "oversight/records.h"

namespace sokara::oversight {

// The period of a run: `tuNgay` as given (an empty text too), else January 1 of the current local year; `denNgay` as
// given, else today's local date.
struct InspectionPeriod {
  std::string tu_ngay;
  std::string den_ngay;
};
InspectionPeriod inspection_period(const std::optional<std::string>& tu_ngay,
                                   const std::optional<std::string>& den_ngay, const Clock& clock);

// The health score and level of fired weights that add up to `weights`: 100 minus them (0 from 100 on); "AN_TOAN"
// from 85, "CANH_BAO" from 60, else "NGUY_HIEM".
struct HealthScore {
  uint32_t diem = 100;
  std::string muc_do;
};
HealthScore health_score(uint32_t weights);

// Runs the inspection of company `mst`. Only the read of the purchase invoices (rule 1) fails the run, with the
// database's text, before anything is written; every later read that fails counts as finding nothing (its sums as
// 0). The hash-chain check may seal a chain not yet sealed; the audit row (action "RUN_TAX_AUDIT", new data
// "so_loi=N") is written last and a failure to write it is only logged.
Result<KetQuaThanhTra> chay_thanh_tra_thue(db::Pool& pool, const std::string& mst,
                                           const std::optional<std::string>& tu_ngay,
                                           const std::optional<std::string>& den_ngay, const HighRiskSellers& sellers,
                                           const Clock& clock);

}  // namespace sokara::oversight

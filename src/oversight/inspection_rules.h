// The eight rules of the simulated tax inspection, each a pure function of what was read for it that gives its
// finding, or none when it does not fire. Thresholds, weights and texts are fixed; nothing is configurable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/records.h"
#include "banking/transactions.h"
#include "books/items.h"
#include "invoices/period_reads.h"
#include "oversight/high_risk_sellers.h"
#include "oversight/records.h"

namespace sokara::oversight {

// The rules in the order they run.
enum class Rule : uint8_t {
  Blacklist,
  LargeUnpaidPurchases,
  RevenueGap,
  NegativeCash,
  IdleCashWithInterest,
  NegativeStock,
  CostAboveRevenue,
  Tampering,
};
inline constexpr std::size_t kRuleCount = 8;

// What a rule's finding carries besides its figures, and what firing it costs the health score.
struct RuleInfo {
  std::string_view id;
  std::string_view nhom;
  std::string_view tieu_de;
  std::string_view muc_do;
  uint32_t weight;
  bool adds_to_risk_total;  // whether its amount counts in tong_tien_rui_ro
};

const RuleInfo& rule_info(Rule rule);

// Purchases of 20,000,000 or more must be paid through a bank.
inline constexpr double kLargePurchaseVnd = 20'000'000;
// A revenue gap up to this much is rounding, not a finding.
inline constexpr double kRevenueGapToleranceVnd = 1'000;
// Cash above this is idle cash that makes loan interest questionable.
inline constexpr double kIdleCashVnd = 500'000'000;

// Rule 1: purchases (in read order) whose seller is on the high-risk list.
std::optional<LoiThanhTra> rule_blacklist(const std::vector<invoices::PurchaseStatusRow>& purchases,
                                          const HighRiskSellers& sellers);

// Rule 2: purchases of kLargePurchaseVnd or more, largest first (ties in read order), that no bank transaction
// pays: none paid out at least 95 % of the total, and none names the invoice number in its description (a plain
// substring, ASCII letters in either case; an empty number is never found).
std::optional<LoiThanhTra> rule_large_unpaid_purchases(const std::vector<invoices::PurchaseStatusRow>& purchases,
                                                       const std::vector<banking::BankOutflow>& bank);

// Rule 3: sales invoices and the revenue accounts disagree by more than kRevenueGapToleranceVnd.
std::optional<LoiThanhTra> rule_revenue_gap(double invoice_revenue, double ledger_revenue);

// Rule 4: the cash accounts' balance up to the end of the period is below zero.
std::optional<LoiThanhTra> rule_negative_cash(double cash_in, double cash_out);

// Rule 5: cash above kIdleCashVnd while loan interest was booked in the period.
std::optional<LoiThanhTra> rule_idle_cash_with_interest(double cash_balance, double loan_interest);

// Rule 6: items sold beyond their stock on hand, each with the stock the sales would leave (below zero).
std::optional<LoiThanhTra> rule_negative_stock(const std::vector<books::ItemOnHand>& items);

// Rule 7: the cost of goods sold exceeds a positive ledger revenue.
std::optional<LoiThanhTra> rule_cost_above_revenue(double cost_of_goods, double ledger_revenue);

// Rule 8: the invoice hash chain is broken.
std::optional<LoiThanhTra> rule_tampering(const audit::KetQuaKiemTraToanVen& chain);

// Which of `needles` occur as a plain substring of some of `texts`, both given in ASCII lower case: one flag per
// needle. An empty needle never occurs.
std::vector<bool> occur_in_any(const std::vector<std::string>& texts, const std::vector<std::string>& needles);

}  // namespace sokara::oversight

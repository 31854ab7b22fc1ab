// The four Zalo bot messages, composed from what their senders are given: the tax-risk alert, the watchdog alert,
// the owner's daily digest and the batch report. Each gives the message object (its keys in byte order) whose
// `message.text` and `data.message` hold the composed text; times come from `clock`.
#pragma once

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "oversight/records.h"

namespace sokara::oversight {

Json tax_risk_alert_message(const ZaloAlertRequest& request, const Clock& clock);
Json watchdog_alert_message(const WatchdogZaloAlertRequest& request, const Clock& clock);
Json daily_digest_message(const CeoDigestZaloRequest& request, const RadarCeo& radar, const Clock& clock);
Json batch_report_message(const BatchZaloAlertRequest& request, const Clock& clock);

// "• {name}: {amount} VNĐ" for one of the largest customers.
std::string dong_no_top_digest(const CongNoLon& entry);

// The lines of the first three customers joined by line breaks, or "• Không có nợ xấu lớn" when there are none.
std::string top_debtor_lines(const std::vector<CongNoLon>& customers);

}  // namespace sokara::oversight

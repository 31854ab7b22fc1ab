// Journal proposals for a company's invoices that the books do not hold whole yet: every goods line of the counted
// invoices of one direction and date window gets proposed accounts (matching.h), a VAT account, its VAT and a
// description, each account fitted to the company's chart and regime (books/voucher_checks.h), so posting what is
// proposed is never refused. Nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auto_journal/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::auto_journal {

// `success` true with the proposed lines (`PreviewJournalLine`) of the counted invoices (invoices/counting.h) of `mst`
// in direction `chieu` dated from `tu_ngay` to `den_ngay` (both included, compared as text) whose booking is not whole
// (books/invoice_booking.h), restricted to `hoa_don_ids` when that list is given and not empty; by invoice date, then
// id, each invoice's lines in order, as the one goods-line reader gives them (note lines left out, discounts taken
// off), each with its VAT, which adds up to the invoice's. What the books hold already is proposed as 0: a purchase a
// stock receipt brought in is proposed for its VAT only. An invoice without readable goods lines is proposed as one
// line for its whole value. The message says how many invoices were left out and why. A failed read rejects the
// call.
Result<records::ApiReply<std::vector<PreviewJournalLine>>> ke_toan_preview_auto_journal(
    const AppState& state, const std::string& mst, const std::string& chieu, const std::string& tu_ngay,
    const std::string& den_ngay, const std::optional<std::vector<int64_t>>& hoa_don_ids);

}  // namespace sokara::auto_journal

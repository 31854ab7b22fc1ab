// Posting of the proposal lines the user kept: one voucher per invoice with a journal line per goods line and one
// VAT line, written through the books' one posting step (books/invoice_booking.h) in one transaction; purchase
// postings are learned.
#pragma once

#include "auto_journal/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"

namespace sokara::auto_journal {

// Posts `params.lines` grouped by invoice (ascending `hd_id`, request order inside a group), each group as the
// voucher "BH"/"MH" + invoice number of source "smart_auto_journal" dated with its first line's date. A group is
// skipped when that date or the invoice's stored date lies in a locked period (year, quarter or month), or when the
// voucher number is taken, or when its invoice no longer counts (invoices/counting.h); of its lines only what the
// invoice lacks in the books is written, the 131 or 331 lines naming the invoice's counterparty. `data`
// {"created_but_toan", "created_chung_tu"}, the message naming the invoices left out and those whose booking differs
// from them (VAT or total); an empty `lines` is refused with a failed envelope; a database failure rejects the call
// and leaves nothing of the batch.
Result<records::ApiReply<JournalPosting>> ke_toan_confirm_auto_journal(const AppState& state,
                                                                       const ConfirmJournalParams& params);

}  // namespace sokara::auto_journal

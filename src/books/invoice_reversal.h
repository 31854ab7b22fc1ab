// Taking out of the books what the system's writers booked for an invoice that no longer counts (cancelled or
// replaced, invoices/counting.h), never by deleting it: each voucher a writer made for the invoice (a source of
// kInvoiceWriterSources) is met by its reversal, a voucher of the same kind numbered as the original with "-DAO" (a
// counter after it when that number is held), source invoices::kReversalSource, linked to the original
// (`chung_tu_goc_id`: one reversal per voucher, however often it is asked) and to the invoice, dated the first open day
// from the day of the change (closed_periods.h), its description naming the original, the invoice and why. Its lines
// are the original's on the same accounts, partners and items with amount and quantity negated, so the turnover of
// every account, the VAT and the stock card (a receipt's reversal is a receipt of the negated quantity) keep only what
// stands. A voucher typed by hand ("tay") that names such an invoice is left as it is and named for the accountant.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

// The sources of the vouchers the writers make for invoices through the one posting step (invoice_booking.h):
// vouchers from invoices, the auto-journal, the batch posting, the stock receipts.
inline constexpr std::array<std::string_view, 4> kInvoiceWriterSources{"hoa_don", "smart_auto_journal",
                                                                       "batch_multi_mst", "hoa_don_mua"};

// What a reversal run did.
struct InvoiceReversal {
  int64_t reversed = 0;             // reversing vouchers written
  std::optional<std::string> ngay;  // the day they were dated, when one was needed
  std::vector<std::string> notes;   // hand-typed vouchers to look at, and reversals the voucher writer refused
};

// On the caller's open transaction: reverses every voucher that a writer made for one of the invoices `hoa_don_ids`
// of `mst` that does not count and that no reversal meets yet, dated the first open day from `today`; invoices that
// count are passed over. A reversal the voucher writer refuses (an account no longer postable) writes nothing, is named
// in `notes` ("Không đảo được {so_ct}: {why}") and is tried again on the next call; a hand-typed voucher is named
// ("Chứng từ nhập tay {so_ct} ghi sổ HĐ {ky_hieu_hd}/{so_hd} {why}: cần kiểm tra"). The error is the database's text.
Result<InvoiceReversal> reverse_uncounted_bookings(db::Connection& conn, std::string_view mst,
                                                   const std::vector<int64_t>& hoa_don_ids, std::string_view today);

}  // namespace sokara::books

// Taking out of the books what the system's writers booked for an invoice that no longer counts (cancelled or
// replaced, invoices/counting.h), never by deleting it: each voucher a writer made for the invoice (a source of
// kInvoiceWriterSources) is met by its reversal, a voucher of the same kind numbered as the original with "-DAO" (a
// counter after it when that number is held), source invoices::kReversalSource, linked to the original
// (`chung_tu_goc_id`: one reversal per voucher, however often it is asked) and to the invoice, dated by reversal_day
// (closed_periods.h: the first day no lock covers from the day of the change, within the original's year while that
// year has one), its description naming the original, the invoice and why. Its lines are the original's on the same
// accounts, partners and items with amount and quantity negated, so the turnover of every account, the VAT and the
// stock card (a receipt's reversal is a receipt of the negated quantity) keep only what stands. A voucher typed by hand
// ("tay") that names such an invoice is left as it is and named for the accountant.
//
// The books follow the portal both ways: when an invoice whose bookings were reversed counts again, each reversal is
// met in turn by the voucher that books it again (restore_counted_bookings), numbered as the original with "-GL", of
// the original's source, so a later cancellation reverses that one as it did the original.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books/closed_periods.h"
#include "books/voucher_writer.h"
#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

// The sources of the vouchers the writers make for invoices through the one posting step (invoice_booking.h):
// vouchers from invoices, the auto-journal, the batch posting, the stock receipts.
inline constexpr std::array<std::string_view, 4> kInvoiceWriterSources{"hoa_don", "smart_auto_journal",
                                                                       "batch_multi_mst", "hoa_don_mua"};

// The source of the cost-of-goods vouchers of a period (inventory/issue_cost.h). What a reversal gives back of such a
// voucher, or books of it again, is a voucher of source invoices::kReversalSource numbered after it ("{so_ct}-...").
inline constexpr std::string_view kCostOfGoodsSource = "tinh_gia_von";

// What a reversal run did.
struct InvoiceReversal {
  int64_t reversed = 0;            // reversing (or, for restore_counted_bookings, rebooking) vouchers written
  std::vector<std::string> notes;  // hand-typed vouchers to look at, vouchers the writer refused, reversals dated in
                                   // a later year (later_year_note), closings to run again
};

// One run of vouchers that meet earlier ones (reversals, bookings again, what a reversal gives back of a period's
// cost), on the caller's open transaction: each dated by reversal_day from the date of what it meets and `today`, the
// day asked once per date, with the notes of where they went.
class MeetingRun {
 public:
  MeetingRun(db::Connection& conn, std::string_view mst, std::string_view today);

  // Writes the voucher `make` builds for its day under the first number from `base` ("{base}", "{base}-2", ...) that
  // the company has not given a voucher of its kind, all of it or nothing, meeting `met` (what the notes call it)
  // dated `met_ngay`. The day it was dated; none when the voucher writer refused it (an account no longer postable,
  // a lock: nothing written, noted "Không đảo được {met}: {why}"). The error is the database's text.
  Result<std::optional<std::string>> write(const std::string& met, const std::string& met_ngay, const std::string& base,
                                           const std::function<NewVoucher(const std::string& ngay)>& make);

  void note(std::string text);

  // The run's counts and notes, the reversals dated in a later year and the closings to run again among them.
  Result<InvoiceReversal> finish();

 private:
  Result<ReversalDay> day_for(const std::string& met_ngay);

  db::Connection& conn_;
  std::string mst_;
  std::string today_;
  std::map<std::string, ReversalDay> days_;
  ClosedPeriodWrites closed_;
  std::vector<std::string> later_;
  InvoiceReversal out_;
};

// On the caller's open transaction: reverses every voucher that a writer made for one of the invoices `hoa_don_ids`
// of `mst` that does not count and that no reversal meets yet, each dated by reversal_day from its own date and
// `today`; invoices that count are passed over. A reversal the voucher writer refuses (an account no longer postable)
// writes nothing, is named in `notes` ("Không đảo được {so_ct}: {why}") and is tried again on the next call; a
// hand-typed voucher is named ("Chứng từ nhập tay {so_ct} ghi sổ HĐ {ky_hieu_hd}/{so_hd} {why}: cần kiểm tra"); a
// reversal written behind a closing names the closing to run again. The error is the database's text.
Result<InvoiceReversal> reverse_uncounted_bookings(db::Connection& conn, std::string_view mst,
                                                   const std::vector<int64_t>& hoa_don_ids, std::string_view today);

// On the caller's open transaction: for every invoice of `hoa_don_ids` of `mst` that counts, meets each reversal of a
// writer's voucher of it that nothing meets yet with the voucher that books the original again: the reversal's lines
// negated, numbered as the original with "-GL" (a counter after it when held), of the original's source, linked to
// the reversal, dated by reversal_day from the reversal's date and `today`, described "Ghi lại {so_ct}: HĐ
// {ky_hieu_hd}/{so_hd} có hiệu lực trở lại trên cổng thuế". Refusals and notes as reverse_uncounted_bookings'.
Result<InvoiceReversal> restore_counted_bookings(db::Connection& conn, std::string_view mst,
                                                 const std::vector<int64_t>& hoa_don_ids, std::string_view today);

// The numbers of the company's vouchers that meet its voucher `id` (a reversal of it, a voucher that books it again,
// or what a reversal gave back of a cost-of-goods voucher or booked of it again), ascending. The error is the
// database's text.
Result<std::vector<std::string>> vouchers_meeting(db::Connection& conn, std::string_view mst, int64_t id);

}  // namespace sokara::books

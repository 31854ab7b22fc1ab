// Vouchers from invoices: every counted invoice of a company, direction and date window that the books do not hold
// whole gets what it lacks on fixed accounts of the company's regime (books/standard_chart.h posting_account:
// purchases 156 and 1331 against 331, sales 131 against 5111 and 33311), all written in one transaction through the
// books' one posting step.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "db/pool.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::book_reports {

struct InvoicePosting {
  int64_t created = 0;  // vouchers written
  int64_t scanned = 0;  // invoices selected, whatever became of them
  static constexpr const char* kRecordName = "InvoicePosting";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("created", &InvoicePosting::created), field("scanned", &InvoicePosting::scanned));
  }
};

// Posts the counted invoices (invoices/counting.h) of `mst` with direction `chieu` ("ban_ra": sales vouchers "BH";
// anything else: purchase vouchers "MH") dated from `tu_ngay` to `den_ngay` that the books do not hold whole, by id,
// each through the one posting step (books/invoice_booking.h): an invoice with nothing in the books gets its value and
// VAT lines, one whose goods a stock receipt already booked gets its VAT only; the 131 and 331 lines name the
// invoice's counterparty. `scanned` counts those invoices, `created` the vouchers written. An invoice in a locked
// period, or whose voucher number the company already has, is skipped. An invoice the books cannot take as it stands
// (an amount that is not whole đồng, books::unbookable_amounts; a line the voucher writer refuses) writes nothing and
// is named first in the reply's message; every other invoice is booked. The message then names the invoices whose
// booking differs from them and how many of the window were left out and why. A database failure leaves nothing
// written and is the error.
Result<records::ApiReply<InvoicePosting>> ke_toan_sinh_but_toan_tu_hoa_don(db::Pool& pool, const std::string& mst,
                                                                           const std::string& chieu,
                                                                           const std::string& tu_ngay,
                                                                           const std::string& den_ngay);

}  // namespace sokara::book_reports

// Vouchers from invoices: every invoice of a company, direction and date window that no voucher refers to yet becomes
// one voucher on fixed accounts (purchases 156 and 133 against 331, sales 131 against 511 and 3331), all written in
// one transaction through the books' voucher writer.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "db/pool.h"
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

// Posts the unposted invoices of `mst` with direction `chieu` ("ban_ra": sales vouchers "BH"; anything else:
// purchase vouchers "MH") dated from `tu_ngay` to `den_ngay`, in the order they were stored. An invoice in a locked
// period, or whose voucher number the company already has, is skipped. A database failure leaves nothing written and
// is the error.
Result<InvoicePosting> ke_toan_sinh_but_toan_tu_hoa_don(db::Pool& pool, const std::string& mst,
                                                        const std::string& chieu, const std::string& tu_ngay,
                                                        const std::string& den_ngay);

}  // namespace sokara::book_reports

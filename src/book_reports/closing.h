// Period-end closing: the revenue deductions (521 and the accounts below it) are closed into 511 first, as the chart
// orders it; then the revenue accounts (511, 515, 711) and expense accounts (632, 635, 641, 642, 811, 821), with
// every sub-account of theirs (5111, 6421, ...), are closed into 911. One general voucher "KC" + closing date with
// one line per posted account, written through the books' voucher writer with the sum of its lines as its total;
// its number makes each closing date closable once. After it, 911 holds the range's net revenue less its costs:
// the income statement's result for the same range.
//
// The lock of the closing date and the turnover are read inside the writing transaction, after its write lock is
// taken: a voucher committed before is closed with the rest, one committed after comes after the closing too, and
// its writer says that the closing must be run again.
#pragma once

#include <string>

#include "book_reports/records.h"
#include "core/result.h"
#include "db/pool.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::book_reports {

inline constexpr const char* kClosingLockedText = "Kỳ đã khóa";
inline constexpr const char* kAlreadyClosedText = "Đã kết chuyển cho kỳ này";
inline constexpr const char* kClosedAgainText =
    "Kỳ này đã kết chuyển trước đó: đã kết chuyển thêm {} dòng còn mở vào chứng từ {}";

// Closes `tu_ngay`..`den_ngay` of `mst` on `den_ngay`: {created: 1, so_but_toan: lines written}. Run again for a date
// already closed (a voucher was written into its books after the closing, books/closed_periods.h), it closes what is
// still open from `tu_ngay`, or from the day after the year's previous closing when that is earlier (books a closing
// of that date closed), onto that closing voucher: {created: 0, so_but_toan: lines added}, kClosedAgainText as the
// message; with nothing left open it answers kAlreadyClosedText and writes nothing. A locked closing date answers the
// failure envelope and writes nothing; a closing date that is not a calendar day is refused with the voucher writer's
// text; books whose balance to close is not whole đồng (vouchers an earlier build let in with a fraction) are refused,
// naming the account and the vouchers that hold the fraction, and nothing is written; a database failure writes
// nothing and is the error.
Result<records::ApiReply<ClosingPosting>> ke_toan_ket_chuyen(db::Pool& pool, const std::string& mst,
                                                             const std::string& tu_ngay, const std::string& den_ngay);

}  // namespace sokara::book_reports

// The one answer to "is this date in a locked period of this company": every writer of vouchers and journal lines
// (manual vouchers, vouchers from invoices, closing, depreciation, auto-journal, stock, banking, batches) asks it
// before it writes, and writes nothing when the answer is locked.
//
// A company's books are locked per period key in `ky_khoa_so` (rows with `khoa` = 1): a year "YYYY", a month
// "YYYY-MM" or a quarter "YYYY-Qn". A date is locked when any one of its three periods is locked; year, quarter and
// month locks are independent, so unlocking a month leaves its dates locked while its quarter or year stays locked.
//
// The voucher writer (voucher_writer.h) asks it on the writing transaction's own connection, under the write lock,
// so a lock committed before a write always stops it. A writer may also ask through the pool beforehand, to sort
// out what it will try to write; that first answer decides nothing. Never ask on a second pooled connection while a
// transaction is open: it would hold one connection waiting for another while other writers hold the rest.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::books {

// The three period keys of a date text "YYYY-MM-DD".
struct PeriodKeys {
  std::string nam;    // "YYYY": the first 4 bytes
  std::string thang;  // "YYYY-MM": the first 7 bytes
  std::string quy;    // "YYYY-Qn": n from the month, (max(m, 1) - 1) / 3 + 1
};

// The keys of `ngay`, worked on its bytes. A key that cannot be formed is empty: a text shorter than 4 bytes has no
// year key, one shorter than 7 bytes no month or quarter key; a key that would cut a character is empty; the quarter
// needs bytes 5-6 to read as a number (two digits, or "+" and a digit). Pure; never fails.
PeriodKeys tao_ma_ky_tu_ngay(std::string_view ngay);

// True when `ngay` lies in a locked year, quarter or month of the company `mst_cty`; the error is the database's
// text. One counting statement on the pool, answered from the unique index on (mst_cty, ky). A malformed date is not
// an error: it is locked only when a row with exactly one of its (unusual) keys is locked.
Result<bool> kiem_tra_ky_khoa_so(db::Pool& pool, std::string_view mst_cty, std::string_view ngay);

// The same on `conn`, inside a transaction open on it (the writer's own): it sees the locks as the transaction does.
Result<bool> kiem_tra_ky_khoa_so(db::Connection& conn, std::string_view mst_cty, std::string_view ngay);

}  // namespace sokara::books

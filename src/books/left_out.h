// What a feature says of the invoices it left out because they do not count: the invoice register's count by reason
// (invoices/counting.h), with the vouchers typed by hand that still book one of them, which no reversal touches.
#pragma once

#include <string_view>

#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"
#include "invoices/counting.h"
#include "records/record_text.h"

namespace sokara::books {

// The invoices of `mst` within `scope` that do not count, by reason, with the hand-typed vouchers that still name one
// of them ("{so_ct} (HĐ {ky_hieu_hd}/{so_hd})", by voucher date and id; read only when some were left out). The error
// is the database's text.
Result<invoices::LeftOut> count_left_out(db::Connection& conn, std::string_view mst,
                                         const invoices::InvoiceScope& scope);
// The same on a connection of `pool`.
Result<invoices::LeftOut> count_left_out(db::Pool& pool, std::string_view mst, const invoices::InvoiceScope& scope);

// The success envelope of a read over counted invoices (its payload written as the command glue's record_reply
// writes it) whose message says how many invoices of `scope` were left out and why; the read's or the count's
// failure is the error.
template <class T>
Result<records::ApiReply<T>> reply_with_left_out(const Result<T>& read, db::Pool& pool, std::string_view mst,
                                                 const invoices::InvoiceScope& scope) {
  if (!read) return read.err();
  auto left_out = count_left_out(pool, mst, scope);
  if (!left_out) return left_out.err();
  return records::api_ok_written(*read, invoices::with_left_out(std::nullopt, *left_out));
}

}  // namespace sokara::books

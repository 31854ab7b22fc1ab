// The VAT listing of a company's invoices of one direction over a date range, read from the invoice register (posted
// or not, of every status): one row per invoice with its counterparty and amounts, and the two column totals.
#pragma once

#include <string>

#include "book_reports/records.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::book_reports {

// The invoices of `mst` with direction `chieu` dated from `tu_ngay` to `den_ngay` (as text, both ends included), by
// date then number (as text); the counterparty is the buyer for "ban_ra", the seller for any other direction. The
// error is the database's text.
Result<VatListing> ke_toan_bang_ke_thue(db::Pool& pool, const std::string& mst, const std::string& chieu,
                                        const std::string& tu_ngay, const std::string& den_ngay);

}  // namespace sokara::book_reports

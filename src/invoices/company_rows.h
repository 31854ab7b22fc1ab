// Removing a company's invoices: its invoice rows and their detail rows, inside the caller's transaction (the
// company's deletion, which removes the rows of every table at once). The search index follows by its triggers.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::invoices {

// How many rows of each invoice table a deletion removed.
struct DeletedInvoiceRows {
  int64_t hoa_don_detail = 0;
  int64_t hoa_don = 0;
};

// Deletes the detail rows of the invoices of company `mst`, then those invoices. The error is the database's text;
// the caller's transaction then takes back what was deleted.
Result<DeletedInvoiceRows> delete_company_invoices(db::Connection& conn, const std::string& mst);

}  // namespace sokara::invoices

// The one way a test seeds an invoice row: an InvoiceRow (invoice_data.h) that starts from the values the table
// itself gives the columns an INSERT leaves out, so a fixture sets only the columns its tests look at and the row is
// the one a hand-written INSERT of those columns would store; written by insert_invoice (seed_invoice for a
// fixture over a pool, seed_invoices for many rows or explicit ids in one transaction).
#pragma once

#include <cstdint>
#include <vector>

#include "db/pool.h"
#include "support/invoice_data.h"
#include "support/result_assert.h"

namespace sokara::testing {

// A row of the table's own defaults: no date, empty symbols, amounts 0, the rate "0%", "VND", the status "Hợp lệ".
// The columns the table requires are the fixture's to set (`so_hd`, the parties, `mst_cty`; these keep InvoiceRow's
// values until then).
inline InvoiceRow invoice_with_table_defaults() {
  InvoiceRow row;
  row.ky_hieu_mau = "";
  row.ky_hieu_hd = "";
  row.ngay_hd.reset();
  row.thue_suat = "0%";
  return row;
}

// Writes `row` on a connection of `pool`, as a fixture seeds it: the new id, or 0 after a failed expectation.
inline int64_t seed_invoice(db::Pool& pool, const InvoiceRow& row) {
  auto conn = pool.acquire();
  EXPECT_OK(conn);
  if (!conn) return 0;
  auto id = insert_invoice(**conn, row);
  EXPECT_OK(id);
  return id.ok() ? *id : 0;
}

// Writes every row in one transaction, as a fixture seeds many (a bulk of rows, explicit ids): their ids in order,
// or none after a failed expectation.
inline std::vector<int64_t> seed_invoices(db::Pool& pool, const std::vector<InvoiceRow>& rows) {
  auto conn = pool.acquire();
  EXPECT_OK(conn);
  if (!conn) return {};
  auto ids = insert_invoices(**conn, rows);
  EXPECT_OK(ids);
  return ids.ok() ? *ids : std::vector<int64_t>{};
}

}  // namespace sokara::testing

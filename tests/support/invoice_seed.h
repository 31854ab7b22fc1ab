// The one way a test seeds an invoice row: an InvoiceRow (invoice_data.h) that starts from the values the table
// itself gives the columns an INSERT leaves out, so a fixture sets only the columns its tests look at and the row is
// the one a hand-written INSERT of those columns would store; written by insert_invoice (seed_invoice for a
// fixture over a pool).
#pragma once

#include <cstdint>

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

}  // namespace sokara::testing

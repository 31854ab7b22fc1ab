// What the tax portal fills in after an invoice was stored: its goods-line detail fetched later (the detail table's
// row and the invoice row's older copy), the path of its exported XML file, and which invoices of a company still
// lack a detail. An invoice lacks one when neither the detail table nor the invoice row holds a text that is not blank.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/pool.h"

namespace sokara::invoices {

// Stores `detail_json` as invoice `id`'s detail with the database's current time: first the detail table's row
// (upserted), then, only when that succeeded, the copy into the invoice row; each statement on the pool by itself,
// not in one transaction. Fails with the database's text of the first statement that failed.
Status luu_chi_tiet_hoa_don(db::Pool& pool, int64_t id, std::string_view detail_json);

// Records `path` as the XML file of invoice `id`. The error is the database's text.
Status set_invoice_xml_file(db::Pool& pool, int64_t id, const std::string& path);

// How many dated invoices of `mst` from `since` (text comparison) lack a detail, counting at most `cap`.
Result<int64_t> count_missing_detail(db::Pool& pool, std::string_view mst, const std::string& since, int64_t cap);

// The newest invoice (latest date, then highest id) among the first `first` dated invoices of `mst` from `since`
// lacking a detail that is not in `tried`; none when every one of them is.
Result<std::optional<int64_t>> next_missing_detail(db::Pool& pool, std::string_view mst, const std::string& since,
                                                   int64_t first, const std::set<int64_t>& tried);

}  // namespace sokara::invoices

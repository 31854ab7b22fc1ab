// Storing an invoice's detail fetched from the portal: the detail table's row (upserted) and then the invoice row's
// older copy, each statement on its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.h"
#include "db/pool.h"

namespace sokara::tax_portal {

// Stores `detail_json` as invoice `id`'s detail with the database's current time; the copy into `hoa_don` is made
// only after the detail row was written. Fails with the database's text of the first statement that failed.
Status luu_chi_tiet_hoa_don(db::Pool& pool, int64_t id, std::string_view detail_json);

}  // namespace sokara::tax_portal

// The stock card of one item: opening balance, every movement of a date range with the running balance after it,
// receipt and issue totals, closing balance, all counted as the one stock reader counts them (books/item_stock.h):
// the opening is the stock before the range, the closing the stock at its last day. Reads the catalogue and the
// journal; writes nothing.
#pragma once

#include <optional>
#include <string>

#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"
#include "inventory/records.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::inventory {

// The card (`TheKho`) of the company's item `ma_vt` (matched exactly, inactive items too) from `tu_ngay` (absent:
// the first day of the current local month) to `den_ngay` (absent: today), dates compared as text. An unknown
// code answers the failure envelope "Không tìm thấy vật tư có mã: {ma_vt}"; a database failure is the error.
Result<records::ApiReply<TheKho>> ke_toan_the_kho(db::Pool& pool, const std::string& mst, const std::string& ma_vt,
                                                  const std::optional<std::string>& tu_ngay,
                                                  const std::optional<std::string>& den_ngay, const Clock& clock);

}  // namespace sokara::inventory

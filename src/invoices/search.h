// Free-text invoice search: the user's words become a prefix query over the invoice full-text index (number, symbol,
// authority code, both parties' tax codes and names); when the index cannot answer, a substring search over the same
// seven columns takes over. Read-only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "invoices/records.h"

namespace sokara::invoices {

// The cleaned words of `query`: its first eight words (split at Unicode white space), each reduced to its letters
// and digits and lower-cased; a word left shorter than 2 bytes is dropped (the eight are counted before dropping).
std::vector<std::string> tach_tu_khoa_fts(std::string_view query);

// The full-text expression of `query`: each cleaned word followed by "*", joined by one space ("công* ty* abc*");
// empty when no word is left. Only letters and digits reach it, so it never holds an operator, quote or bracket.
std::string tao_truy_van_fts_hoa_don(std::string_view query);

// One page of the invoices of `params.mst` that match `params.query`, newest first, with their total; cursors
// always null. Defaults: `loai` "ca_hai", window 2000-01-01..2099-12-31 (undated invoices always match), `page` 1
// (below 2 is 1), `page_size` 50 clamped to 10..200. An empty expression answers an empty page without a query.
// Fails only when the substring fallback fails.
Result<TrangHoaDon> tim_kiem_hoa_don(db::Pool& pool, const SearchHoaDonParams& params);

}  // namespace sokara::invoices

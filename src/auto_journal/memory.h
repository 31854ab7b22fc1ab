// Learned postings of the auto-journal: the accounts last posted for a company's partner and item name, loaded for
// matching and written by every posted purchase line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "auto_journal/records.h"
#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::auto_journal {

// The learned postings of `mst` in the table's stored order, item names trimmed and lower-cased once more. A text
// column that does not hold text loads as "", a `count_used` that does not hold an integer as 1.
Result<std::vector<AutoJournalMemory>> lay_bo_nho_but_toan(db::Connection& conn, const std::string& mst);

// Remembers `tk_no`/`tk_co` for the partner `mst_doi_tac` and the item `ten_hang` (trimmed and lower-cased) of
// `mst`: a new row used once, or the existing row with the new accounts, one use more and the time of now. The
// partner's tax code and the accounts are stored as given.
Status ghi_nho_but_toan(db::Connection& conn, std::string_view mst, std::string_view mst_doi_tac,
                        std::string_view ten_hang, std::string_view tk_no, std::string_view tk_co);

}  // namespace sokara::auto_journal

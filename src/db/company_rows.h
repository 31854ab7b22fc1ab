// A company's rows in the tables of the folders above the books (fixed assets, stock notes, bank lines, download
// history, sync state), deleted inside the caller's transaction by the company's deletion (books/companies.h), which
// cannot call those folders: the schema that made the tables removes their rows.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::db {

// The tables above the books that hold a company's rows.
enum class CompanyRows {
  FixedAssets,      // tai_san_co_dinh
  StockNoteLines,   // chi_tiet_phieu_kho, through their notes: delete before StockNotes
  StockNotes,       // phieu_kho
  BankLines,        // giao_dich_ngan_hang
  DownloadHistory,  // lich_su_tai
  SyncState,        // sync_state
};

// Deletes the rows of company `mst` (its code exactly) from `table` on `conn`; how many were deleted. The error is
// the database's text; the caller's transaction then takes back what was deleted.
Result<int64_t> delete_company_rows(Connection& conn, CompanyRows table, const std::string& mst);

}  // namespace sokara::db

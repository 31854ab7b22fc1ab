/*
 * Loads and stores the learned postings. The preview reads them to choose accounts, and confirming
 * purchases writes them back, with name_key applied in both directions.
 */
#include "auto_journal/memory.h"

#include "auto_journal/name_key.h"
#include "db/tolerant_rows.h"

namespace sokara::auto_journal {

Result<std::vector<AutoJournalMemory>> lay_bo_nho_but_toan(db::Connection& conn, const std::string& mst) {
  // Read tolerantly: a text column that does not hold text reads as "", a `count_used` that is not an integer as 1.
  auto rows = db::query_all_tolerant<AutoJournalMemory>(
      conn, "SELECT mst_doi_tac, ten_hang_hoa, tk_no, tk_co, count_used FROM auto_journal_memory WHERE mst_cty = ?",
      mst);
  if (!rows) return rows.err();
  // The matcher compares bytes with a line's name key, so a stored name with capitals or outer
  // spaces would otherwise miss.
  for (auto& row : *rows) row.ten_hang_hoa = name_key(row.ten_hang_hoa);
  return rows;
}

Status ghi_nho_but_toan(db::Connection& conn, std::string_view mst, std::string_view mst_doi_tac,
                        std::string_view ten_hang, std::string_view tk_no, std::string_view tk_co) {
  // "Giấy A4" and " giấy a4 " from one partner share a row: count_used goes from 1 to 2 and the
  // later accounts replace the earlier.
  return conn.execute(
      "INSERT INTO auto_journal_memory (mst_cty, mst_doi_tac, ten_hang_hoa, tk_no, tk_co, count_used, last_used_at)"
      " VALUES (?, ?, ?, ?, ?, 1, CURRENT_TIMESTAMP)"
      " ON CONFLICT(mst_cty, mst_doi_tac, ten_hang_hoa) DO UPDATE SET tk_no = excluded.tk_no,"
      " tk_co = excluded.tk_co, count_used = auto_journal_memory.count_used + 1, last_used_at = CURRENT_TIMESTAMP",
      mst, mst_doi_tac, name_key(ten_hang), tk_no, tk_co);
}

}  // namespace sokara::auto_journal

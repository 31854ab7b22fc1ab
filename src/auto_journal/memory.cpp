#include "auto_journal/memory.h"

#include "auto_journal/name_key.h"
#include "db/rows.h"

namespace sokara::auto_journal {

Result<std::vector<AutoJournalMemory>> lay_bo_nho_but_toan(db::Connection& conn, const std::string& mst) {
  auto rows = db::query_all<AutoJournalMemory>(
      conn,
      "SELECT CASE WHEN typeof(mst_doi_tac) = 'text' THEN mst_doi_tac ELSE '' END AS mst_doi_tac,"
      " CASE WHEN typeof(ten_hang_hoa) = 'text' THEN ten_hang_hoa ELSE '' END AS ten_hang_hoa,"
      " CASE WHEN typeof(tk_no) = 'text' THEN tk_no ELSE '' END AS tk_no,"
      " CASE WHEN typeof(tk_co) = 'text' THEN tk_co ELSE '' END AS tk_co,"
      " CASE WHEN typeof(count_used) = 'integer' THEN count_used ELSE 1 END AS count_used"
      " FROM auto_journal_memory WHERE mst_cty = ?",
      mst);
  if (!rows) return Err{rows.error()};
  for (auto& row : *rows) row.ten_hang_hoa = name_key(row.ten_hang_hoa);
  return rows;
}

Status ghi_nho_but_toan(db::Connection& conn, std::string_view mst, std::string_view mst_doi_tac,
                        std::string_view ten_hang, std::string_view tk_no, std::string_view tk_co) {
  return conn.execute(
      "INSERT INTO auto_journal_memory (mst_cty, mst_doi_tac, ten_hang_hoa, tk_no, tk_co, count_used, last_used_at)"
      " VALUES (?, ?, ?, ?, ?, 1, CURRENT_TIMESTAMP)"
      " ON CONFLICT(mst_cty, mst_doi_tac, ten_hang_hoa) DO UPDATE SET tk_no = excluded.tk_no,"
      " tk_co = excluded.tk_co, count_used = auto_journal_memory.count_used + 1, last_used_at = CURRENT_TIMESTAMP",
      mst, mst_doi_tac, name_key(ten_hang), tk_no, tk_co);
}

}  // namespace sokara::auto_journal

/*
 * Maps each enum value to one fixed DELETE and runs it with the company's code as the only bound
 * parameter.
 */
#include "db/company_rows.h"

#include <string_view>

namespace sokara::db {

namespace {

std::string_view deletion_of(CompanyRows table) {
  switch (table) {
    case CompanyRows::FixedAssets:
      return "DELETE FROM tai_san_co_dinh WHERE mst_cty = ?";
    case CompanyRows::StockNoteLines:
      // These lines are matched through their notes: once the notes are gone the subquery finds
      // nothing and the lines would stay behind.
      return "DELETE FROM chi_tiet_phieu_kho WHERE phieu_kho_id IN (SELECT id FROM phieu_kho WHERE mst_cty = ?)";
    case CompanyRows::StockNotes:
      return "DELETE FROM phieu_kho WHERE mst_cty = ?";
    case CompanyRows::BankLines:
      return "DELETE FROM giao_dich_ngan_hang WHERE mst_cty = ?";
    case CompanyRows::DownloadHistory:
      return "DELETE FROM lich_su_tai WHERE mst_cty = ?";
    case CompanyRows::SyncState:
      return "DELETE FROM sync_state WHERE mst_cty = ?";
  }
  return {};
}

}  // namespace

Result<int64_t> delete_company_rows(Connection& conn, CompanyRows table, const std::string& mst) {
  if (auto st = conn.execute(deletion_of(table), mst); !st) return st.err();
  // Read straight after the DELETE, before another statement replaces the count; no matching row
  // gives 0, not an error.
  return conn.changes();
}

}  // namespace sokara::db

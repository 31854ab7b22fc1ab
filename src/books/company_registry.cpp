/*
 * Runs single statements on `cau_hinh_cong_ty` over a connection the caller holds. It opens no
 * transaction, so a write here stands or falls with the one the caller has open. Sealed passwords
 * pass through as text, neither encrypted nor decrypted here.
 */
#include "books/company_registry.h"

#include "db/rows.h"
#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

struct SealedPasswordRow {
  std::string mat_khau_ma_hoa;
  static auto fields() {
    return std::make_tuple(records::field("mat_khau_ma_hoa", &SealedPasswordRow::mat_khau_ma_hoa));
  }
};

}  // namespace

Result<bool> company_exists(db::Connection& conn, std::string_view mst) {
  auto stmt = conn.prepare("SELECT 1 FROM cau_hinh_cong_ty WHERE mst = ?");
  if (!stmt) return stmt.err();
  if (auto bound = stmt->bind_all(mst); !bound) return bound.err();
  auto row = stmt->step();
  if (!row) return row.err();
  return *row;
}

Result<Regime> company_regime(db::Connection& conn, std::string_view mst) {
  auto stmt = conn.prepare_cached("SELECT che_do_ke_toan FROM cau_hinh_cong_ty WHERE mst = ?");
  if (!stmt) return stmt.err();
  db::Statement& read = **stmt;
  // An earlier call that returned on an error may have left the cached statement mid-row, and
  // SQLite refuses to bind until it is reset.
  read.reset();
  if (auto st = read.bind_all(mst); !st) return st.err();
  auto row = read.step();
  if (!row) return row.err();
  // Read before the reset below, which invalidates the text view. No row, NULL and a value that is
  // not text all give Tt200.
  const Regime regime =
      *row && read.column_type(0) == db::ColumnType::text ? regime_of(read.column_text_view(0)) : Regime::Tt200;
  // Ends the read now; a cached statement left on its row would keep SQLite's read open.
  read.reset();
  return regime;
}

Status set_company_regime(db::Connection& conn, std::string_view mst, Regime regime) {
  return conn.execute("UPDATE cau_hinh_cong_ty SET che_do_ke_toan = ? WHERE mst = ?", regime_value(regime), mst);
}

Result<std::vector<CompanyKey>> companies_with_tax_code(db::Connection& conn, std::string_view mst) {
  return db::query_all_tolerant<CompanyKey>(conn, "SELECT ten_cty, mst FROM cau_hinh_cong_ty WHERE mst = ?", mst);
}

Result<std::string> active_company_sealed_password(db::Connection& conn, std::string_view mst) {
  auto row = db::query_exactly_one<SealedPasswordRow>(
      conn, "SELECT mat_khau_ma_hoa FROM cau_hinh_cong_ty WHERE mst = ? AND active = 1", mst);
  if (!row) return row.err();
  return std::move(row->mat_khau_ma_hoa);
}

Status reseal_active_company_password(db::Connection& conn, std::string_view mst, std::string_view sealed) {
  return conn.execute("UPDATE cau_hinh_cong_ty SET mat_khau_ma_hoa = ? WHERE mst = ? AND active = 1", sealed, mst);
}

Status store_company_password(db::Connection& conn, std::string_view mst, std::string_view sealed) {
  // No test of `active` here, unlike the reseal above, so an inactive company is found and
  // reactivated by the same statement.
  return conn.execute("UPDATE cau_hinh_cong_ty SET mat_khau_ma_hoa = ?, active = 1 WHERE mst = ?", sealed, mst);
}

}  // namespace sokara::books

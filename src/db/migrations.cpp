/*
 * Brings a database up to a wanted schema version from one ordered list of migrations. Each
 * migration is a version, a name and steps, which are functions run on a connection.
 * apply_migrations walks the list, skips the versions recorded in schema_migrations and runs each
 * of the others in a transaction of its own, together with the row that records it. A failure
 * therefore keeps the migrations already committed, and the next run resumes at the one that
 * failed.
 */
#include "db/migrations.h"

#include "db/schema_sql.h"

namespace sokara::db {

namespace {

constexpr std::string_view kCreateSchemaMigrations = R"sql(
CREATE TABLE IF NOT EXISTS schema_migrations (
    version INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    applied_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
)
)sql";

// Fixed SQL text (one statement or a whole script), run as one batch.
MigrationStep sql(std::string_view text) {
  // The step keeps a view, not a copy, so `text` must live as long as the migration list, which is
  // static.
  return [text](Connection& conn) { return conn.exec_script(text); };
}

// Adds a column only when the table lacks it, so that a database which already has it still migrates.
MigrationStep add_column(std::string_view table, std::string_view column, std::string_view alter) {
  // SQLite's ADD COLUMN fails on a column that already exists, hence the lookup first. Only the
  // name is checked, not the type or default. The captured views must outlive the list, as in
  // sql().
  return [=](Connection& conn) -> Status {
    auto exists = column_exists(conn, table, column);
    if (!exists) return exists.err();
    if (*exists) return {};
    return conn.exec_script(alter);
  };
}

Status insert_seed_rules(Connection& conn) {
  // One prepared statement serves every rule; it is reset before each bind because SQLite refuses
  // to bind to a statement that has been stepped and not reset.
  auto stmt = conn.prepare(schema::kInsertSeedRule);
  if (!stmt) return stmt.err();
  for (const auto& rule : schema::kSeedRules) {
    stmt->reset();
    if (auto st = stmt->bind_all(rule.keyword, rule.tk_no, rule.tk_co, rule.ghi_chu); !st) return st;
    if (auto st = stmt->run(); !st) return st;
  }
  return {};
}

// Versions must stay in ascending order, since apply_migrations runs them as listed and stops at
// the first one above its limit. Gaps do no harm (4 is followed by 7), because each version is
// looked up by itself.
std::vector<Migration> build_migrations() {
  using namespace schema;
  std::vector<Migration> list;
  list.push_back({1, "initial_schema", {sql(kInitialSchema)}});
  list.push_back(
      {2, "add_hoa_don_raw_json", {add_column("hoa_don", "raw_json", "ALTER TABLE hoa_don ADD COLUMN raw_json TEXT")}});
  // This is a full-text command, not a row: it makes the index build itself again from its
  // content.
  list.push_back({3, "rebuild_hoa_don_fts", {sql("INSERT INTO hoa_don_fts(hoa_don_fts) VALUES('rebuild')")}});
  list.push_back(
      {4,
       "add_invoice_detail_cache",
       {add_column("hoa_don", "detail_json", "ALTER TABLE hoa_don ADD COLUMN detail_json TEXT"),
        add_column("hoa_don", "detail_fetched_at", "ALTER TABLE hoa_don ADD COLUMN detail_fetched_at DATETIME")}});
  list.push_back({7,
                  "accounting_core",
                  {add_column("cau_hinh_cong_ty", "che_do_ke_toan", kCheDoKeToanColumn), sql(kAccountingCore)}});
  list.push_back({8,
                  "add_hoa_don_ket_qua_kiem_tra",
                  {add_column("hoa_don", "ket_qua_kiem_tra", "ALTER TABLE hoa_don ADD COLUMN ket_qua_kiem_tra TEXT")}});
  list.push_back({9, "split_hoa_don_detail", {sql(kHoaDonDetailTable), sql(kCopyInvoiceDetails)}});
  list.push_back({10, "add_ho_so_thue_dien_tu", {sql(kHoSoThueDienTu)}});
  list.push_back({11, "add_local_crypto_meta", {sql(kLocalCryptoMeta)}});
  // The seed rules go in as the last step of this migration, so they are inserted once per
  // database and a later start does not put back a rule that was removed.
  list.push_back({12,
                  "add_auto_journal_tables",
                  {sql(kAutoJournalRulesTable), sql(kAutoJournalRulesIndex), sql(kAutoJournalMemoryTable),
                   sql(kAutoJournalMemoryIndex), insert_seed_rules}});
  // SQLite accepts a new NOT NULL column only with a non-null default; rows already in the table
  // then read as 'chua_khop'.
  list.push_back({13,
                  "add_service_hub_and_token_table",
                  {sql(kTokenHsmTable), sql(kTokenHsmMstIndex), sql(kTokenHsmHetHanIndex),
                   add_column("giao_dich_ngan_hang", "trang_thai_doi_soat",
                              "ALTER TABLE giao_dich_ngan_hang ADD COLUMN trang_thai_doi_soat TEXT NOT NULL DEFAULT "
                              "'chua_khop'"),
                   add_column("giao_dich_ngan_hang", "hoa_don_id",
                              "ALTER TABLE giao_dich_ngan_hang ADD COLUMN hoa_don_id INTEGER"),
                   add_column("giao_dich_ngan_hang", "chung_tu_id",
                              "ALTER TABLE giao_dich_ngan_hang ADD COLUMN chung_tu_id INTEGER")}});
  list.push_back({14,
                  "add_security_audit_and_integrity",
                  {sql(kAuditLogsTable), sql(kAuditMstIndex), sql(kAuditCreatedIndex), sql(kAuditSyncedIndex),
                   sql(kPreventAuditUpdateTrigger), sql(kPreventAuditDeleteTrigger),
                   add_column("hoa_don", "prev_hash", "ALTER TABLE hoa_don ADD COLUMN prev_hash TEXT"),
                   add_column("hoa_don", "row_hash", "ALTER TABLE hoa_don ADD COLUMN row_hash TEXT")}});
  list.push_back({15, "add_hoa_don_report_index", {sql(kHoaDonReportIndex)}});
  list.push_back(
      {16,
       "add_stock_notes",
       {sql(kStockNotes),
        add_column("vat_tu_hang_hoa", "tk_chi_phi", "ALTER TABLE vat_tu_hang_hoa ADD COLUMN tk_chi_phi TEXT"),
        add_column("vat_tu_hang_hoa", "tk_doanh_thu", "ALTER TABLE vat_tu_hang_hoa ADD COLUMN tk_doanh_thu TEXT")}});
  list.push_back({17, "add_radar_covering_indexes", {sql(kButToanVoucherAmountsIndex), sql(kHoaDonBuyerTotalsIndex)}});
  list.push_back({18, "add_journal_day_totals", {sql(journal_day_totals_schema())}});
  list.push_back({19, "add_ledger_line_indexes", {sql(kLedgerLineIndexes)}});
  list.push_back({20, "clear_own_code_as_original_invoice", {sql(kClearOwnCodeAsOriginal)}});
  list.push_back({21, "add_invoice_search_index", {sql(kInvoiceSearchIndex), sql(kInvoiceWordsTable)}});
  // The new column has no declared type, so SQLite keeps each value in the type it was given.
  list.push_back({22,
                  "add_line_voucher_dates",
                  {add_column("but_toan", "ngay_chung_tu", "ALTER TABLE but_toan ADD COLUMN ngay_chung_tu"),
                   sql(kLineVoucherDates)}});
  list.push_back({23, "add_invoice_search_scope", {sql(invoice_search_scope_schema())}});
  list.push_back({24,
                  "add_voucher_reversal_link",
                  {add_column("chung_tu", "chung_tu_goc_id", kVoucherReversalColumn), sql(kVoucherReversalIndex)}});
  list.push_back({25, "cover_journal_day_totals", {sql(kJournalDayTotalsCoveringIndex)}});
  return list;
}

// The reset comes first because the statement is shared by all versions and may still stand on the
// row of the previous lookup. A row found means the version was applied.
Result<bool> is_recorded(Statement& lookup, int version) {
  lookup.reset();
  if (auto st = lookup.bind(1, version); !st) return st.err();
  return lookup.step();
}

}  // namespace

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = build_migrations();
  return list;
}

// A table that does not exist yields no rows and so gives false, not an error; add_column's ALTER
// then reports the failure. Names are compared byte for byte, so pass the column spelled as in the
// schema.
Result<bool> column_exists(Connection& conn, std::string_view table, std::string_view column) {
  // The table-valued form of PRAGMA table_info takes the table name as a bound value.
  auto stmt = conn.prepare("SELECT name FROM pragma_table_info(?)");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind(1, table); !st) return st.err();
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) return false;
    if (stmt->column_type(0) == ColumnType::text && stmt->column_text(0) == column) return true;
  }
}

// Stops at the first failing step and undoes nothing itself: the caller must hold a transaction
// for the earlier steps to be rolled back.
Status run_migration(Connection& conn, const Migration& migration) {
  for (const auto& step : migration.steps) {
    if (auto st = step(conn); !st) return st;
  }
  return {};
}

// With 18 as the last recorded version and `through_version` 20, versions up to 18 are skipped, 19
// and 20 run, and 21 ends the loop.
Status apply_migrations(Pool& pool, int through_version, const std::function<void(int version)>& before_commit) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // Must come before the lookup is prepared, since preparing a SELECT on a missing table fails.
  if (auto st = (*conn)->exec_script(kCreateSchemaMigrations); !st) return st;

  auto lookup = (*conn)->prepare("SELECT version FROM schema_migrations WHERE version = ?");
  if (!lookup) return lookup.err();
  for (const auto& migration : migrations()) {
    if (migration.version > through_version) break;
    auto recorded = is_recorded(*lookup, migration.version);
    if (!recorded) return recorded.err();
    if (*recorded) continue;
    lookup->reset();  // a pending read would keep the database from taking the write lock

    // Taking the write lock at the start makes a competing writer show up here, before any step
    // has run.
    auto tx = Transaction::begin(**conn, Transaction::Mode::immediate);
    if (!tx) return tx.err();
    if (auto st = run_migration(**conn, migration); !st) return st;  // the transaction rolls back
    // Recorded in the same transaction as the steps, so a stop at any point leaves both the change
    // and its row, or neither.
    if (auto st = (*conn)->execute("INSERT INTO schema_migrations (version, name) VALUES (?, ?)", migration.version,
                                   migration.name);
        !st) {
      return st;
    }
    // Nothing is committed yet: a process that ends in this callback leaves the version
    // unrecorded, and the next run repeats it.
    if (before_commit) before_commit(migration.version);
    if (auto st = tx->commit(); !st) return st;
  }
  return {};
}

}  // namespace sokara::db

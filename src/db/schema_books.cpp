// The double-entry books: chart of accounts, partners, items, vouchers, journal lines, fixed assets, locked periods.
#include <fmt/format.h>

#include <string>

#include "db/schema_sql.h"

namespace sokara::db::schema {

// SQLite accepts NOT NULL in ADD COLUMN because a non-null default comes with it, and companies
// already stored read as 'tt200'. ADD COLUMN has no IF NOT EXISTS, so a second run on the same
// database fails.
const std::string_view kCheDoKeToanColumn =
    "ALTER TABLE cau_hinh_cong_ty ADD COLUMN che_do_ke_toan TEXT NOT NULL DEFAULT 'tt200';";

// Codes are unique within a company, voucher numbers within a company and loai_ct, so two voucher
// types may share a number. A line may lack tk_no or tk_co, and its doi_tuong_id and vat_tu_id are
// not enforced as references. Deleting a voucher takes its lines along only on a connection with
// foreign keys switched on. Since khoa in ky_khoa_so defaults to 1, inserting a period locks it.
// IF NOT EXISTS leaves an existing table as it is, so a column added here does not reach older
// databases.
const std::string_view kAccountingCore = R"sql(
CREATE TABLE IF NOT EXISTS danh_muc_tai_khoan (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    so_tk TEXT NOT NULL,
    ten_tk TEXT NOT NULL,
    cap INTEGER NOT NULL DEFAULT 1,
    tk_cha TEXT,
    loai_tk TEXT NOT NULL DEFAULT 'KHAC',
    che_do TEXT NOT NULL DEFAULT 'tt200',
    active INTEGER NOT NULL DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(mst_cty, so_tk)
);
CREATE INDEX IF NOT EXISTS idx_tk_mst ON danh_muc_tai_khoan(mst_cty, so_tk);

CREATE TABLE IF NOT EXISTS doi_tuong (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    ma_dt TEXT NOT NULL,
    ten TEXT NOT NULL,
    mst TEXT,
    dia_chi TEXT,
    loai TEXT NOT NULL DEFAULT 'KH',
    dien_thoai TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(mst_cty, ma_dt)
);
CREATE INDEX IF NOT EXISTS idx_doituong_mst ON doi_tuong(mst_cty, loai);

CREATE TABLE IF NOT EXISTS vat_tu_hang_hoa (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    ma_vt TEXT NOT NULL,
    ten TEXT NOT NULL,
    dvt TEXT,
    tk_kho TEXT DEFAULT '156',
    pp_gia_von TEXT NOT NULL DEFAULT 'BQ',
    so_luong_ton REAL NOT NULL DEFAULT 0,
    gia_von_ton REAL NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(mst_cty, ma_vt)
);
CREATE INDEX IF NOT EXISTS idx_vattu_mst ON vat_tu_hang_hoa(mst_cty, ma_vt);

CREATE TABLE IF NOT EXISTS chung_tu (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    so_ct TEXT NOT NULL,
    ngay_ct DATE NOT NULL,
    loai_ct TEXT NOT NULL,
    dien_giai TEXT,
    nguon TEXT NOT NULL DEFAULT 'tay',
    hoa_don_id INTEGER,
    tong_tien REAL NOT NULL DEFAULT 0,
    khoa INTEGER NOT NULL DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(mst_cty, loai_ct, so_ct)
);
CREATE INDEX IF NOT EXISTS idx_chungtu_mst_ngay ON chung_tu(mst_cty, ngay_ct DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_chungtu_hoadon ON chung_tu(mst_cty, hoa_don_id);

CREATE TABLE IF NOT EXISTS but_toan (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    chung_tu_id INTEGER NOT NULL,
    tk_no TEXT,
    tk_co TEXT,
    so_tien REAL NOT NULL DEFAULT 0,
    dien_giai TEXT,
    doi_tuong_id INTEGER,
    vat_tu_id INTEGER,
    so_luong REAL,
    don_gia REAL,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (chung_tu_id) REFERENCES chung_tu(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_buttoan_ct ON but_toan(chung_tu_id);
CREATE INDEX IF NOT EXISTS idx_buttoan_mst_tk ON but_toan(mst_cty, tk_no, tk_co);

CREATE TABLE IF NOT EXISTS tai_san_co_dinh (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    ma_ts TEXT NOT NULL,
    ten TEXT NOT NULL,
    nguyen_gia REAL NOT NULL DEFAULT 0,
    gia_tri_con_lai REAL NOT NULL DEFAULT 0,
    so_thang_kh INTEGER NOT NULL DEFAULT 1,
    ngay_su_dung DATE,
    tk_ts TEXT DEFAULT '211',
    tk_kh TEXT DEFAULT '214',
    tk_chi_phi TEXT DEFAULT '642',
    active INTEGER NOT NULL DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(mst_cty, ma_ts)
);
CREATE INDEX IF NOT EXISTS idx_tscd_mst ON tai_san_co_dinh(mst_cty, ma_ts);

CREATE TABLE IF NOT EXISTS ky_khoa_so (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    ky TEXT NOT NULL,
    loai_ky TEXT NOT NULL DEFAULT 'thang',
    khoa INTEGER NOT NULL DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(mst_cty, ky)
);
)sql";

// SQLite treats NULLs in a unique index as distinct: an invoice gets at most one note per company
// and loai_phieu, while notes without hoa_don_id can be as many as needed. The index on so_phieu
// is not unique, so a repeated note number is accepted. Detail lines name their item by ma_vt as
// text, with no foreign key to vat_tu_hang_hoa.
const std::string_view kStockNotes = R"sql(
CREATE TABLE IF NOT EXISTS phieu_kho (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    so_phieu TEXT NOT NULL,
    loai_phieu TEXT NOT NULL,
    ngay_phieu TEXT NOT NULL DEFAULT '',
    ma_doi_tuong TEXT,
    ten_doi_tuong TEXT,
    dien_giai TEXT,
    hoa_don_id INTEGER,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_phieu_kho_mst_so ON phieu_kho(mst_cty, so_phieu);
CREATE UNIQUE INDEX IF NOT EXISTS idx_phieu_kho_hoa_don ON phieu_kho(mst_cty, loai_phieu, hoa_don_id);

CREATE TABLE IF NOT EXISTS chi_tiet_phieu_kho (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    phieu_kho_id INTEGER NOT NULL REFERENCES phieu_kho(id) ON DELETE CASCADE,
    ma_vt TEXT NOT NULL,
    so_luong REAL NOT NULL DEFAULT 0,
    don_gia REAL NOT NULL DEFAULT 0,
    thanh_tien REAL NOT NULL DEFAULT 0,
    ghi_chu TEXT
);
CREATE INDEX IF NOT EXISTS idx_chi_tiet_phieu_kho ON chi_tiet_phieu_kho(phieu_kho_id);
)sql";

// Carries both accounts and the amount next to the voucher id, so summing a voucher's lines can be
// answered from the index without reading but_toan rows.
const std::string_view kButToanVoucherAmountsIndex = R"sql(
CREATE INDEX IF NOT EXISTS idx_buttoan_ct_tk_tien ON but_toan(chung_tu_id, tk_no, tk_co, so_tien)
)sql";

// The dropped index led with tk_no, so a search by tk_co alone could use no more than its company
// part. Each side now has its own index, with the other columns of a ledger line behind it to
// spare the table read. Running kAccountingCore again would bring the dropped index back.
const std::string_view kLedgerLineIndexes = R"sql(
DROP INDEX IF EXISTS idx_buttoan_mst_tk;
CREATE INDEX IF NOT EXISTS idx_buttoan_mst_no_lines ON but_toan(mst_cty, tk_no, chung_tu_id, tk_co, so_tien, dien_giai);
CREATE INDEX IF NOT EXISTS idx_buttoan_mst_co_lines ON but_toan(mst_cty, tk_co, chung_tu_id, tk_no, so_tien, dien_giai);
)sql";

// Existing vouchers get NULL, meaning they refer to no other voucher. Must run before
// kVoucherReversalIndex, which names the column.
const std::string_view kVoucherReversalColumn = "ALTER TABLE chung_tu ADD COLUMN chung_tu_goc_id INTEGER";
// At most one voucher may point to a given original: with one row holding chung_tu_goc_id 7, a
// second 7 is refused. Vouchers without an original stay out of the index.
const std::string_view kVoucherReversalIndex = R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS idx_chungtu_goc ON chung_tu(chung_tu_goc_id) WHERE chung_tu_goc_id IS NOT NULL
)sql";

// Needs the table made by journal_day_totals_schema. Equality on company and account pair comes
// first, so the dates form a range within it and so_tien is read from the index itself.
const std::string_view kJournalDayTotalsCoveringIndex = R"sql(
CREATE INDEX IF NOT EXISTS idx_journal_day_totals_pairs ON journal_day_totals(mst_cty, tk_no, tk_co, ngay_ct, so_tien);
)sql";

// Each line's copy of its voucher's date, in the same storage class and value (the column has no declared type, so
// nothing is converted on the way), set only by these triggers: when a line is written or moved to another voucher,
// when a voucher's date or id changes, when a voucher is written after lines that name it or deleted before them.
const std::string_view kLineVoucherDates = R"sql(
UPDATE but_toan SET ngay_chung_tu = (SELECT c.ngay_ct FROM chung_tu c WHERE c.id = but_toan.chung_tu_id);
CREATE INDEX IF NOT EXISTS idx_buttoan_mst_no_ngay
    ON but_toan(mst_cty, tk_no, ngay_chung_tu, chung_tu_id, tk_co, so_tien, dien_giai);
CREATE INDEX IF NOT EXISTS idx_buttoan_mst_co_ngay
    ON but_toan(mst_cty, tk_co, ngay_chung_tu, chung_tu_id, tk_no, so_tien, dien_giai);
CREATE TRIGGER IF NOT EXISTS but_toan_voucher_date_line_added AFTER INSERT ON but_toan
WHEN NEW.ngay_chung_tu IS NOT (SELECT c.ngay_ct FROM chung_tu c WHERE c.id = NEW.chung_tu_id) BEGIN
UPDATE but_toan SET ngay_chung_tu = (SELECT c.ngay_ct FROM chung_tu c WHERE c.id = NEW.chung_tu_id) WHERE id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS but_toan_voucher_date_line_changed AFTER UPDATE OF id, chung_tu_id, ngay_chung_tu ON but_toan
WHEN NEW.ngay_chung_tu IS NOT (SELECT c.ngay_ct FROM chung_tu c WHERE c.id = NEW.chung_tu_id) BEGIN
UPDATE but_toan SET ngay_chung_tu = (SELECT c.ngay_ct FROM chung_tu c WHERE c.id = NEW.chung_tu_id) WHERE id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS but_toan_voucher_date_voucher_added AFTER INSERT ON chung_tu BEGIN
UPDATE but_toan SET ngay_chung_tu = NEW.ngay_ct WHERE chung_tu_id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS but_toan_voucher_date_voucher_changed AFTER UPDATE OF id, ngay_ct ON chung_tu
WHEN OLD.id IS NOT NEW.id OR OLD.ngay_ct IS NOT NEW.ngay_ct OR typeof(OLD.ngay_ct) IS NOT typeof(NEW.ngay_ct) BEGIN
UPDATE but_toan SET ngay_chung_tu = NULL WHERE chung_tu_id = OLD.id AND OLD.id IS NOT NEW.id;
UPDATE but_toan SET ngay_chung_tu = NEW.ngay_ct WHERE chung_tu_id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS but_toan_voucher_date_voucher_removed AFTER DELETE ON chung_tu BEGIN
UPDATE but_toan SET ngay_chung_tu = NULL WHERE chung_tu_id = OLD.id;
END;
)sql";

namespace {

// How a journal line counts in the day totals: an account that is neither text nor missing counts as '', an amount
// that is not a number as 0. `{0}` is the row: NEW, OLD or a table's alias.
constexpr const char* kAccountSide = "CASE WHEN typeof({0}.{1}) IN ('text', 'null') THEN {0}.{1} ELSE '' END";
// The REAL column turns a text like '12' into 12.0 on storing, but keeps 'abc' as text, which
// counts as 0 here. Adding and removing must share this expression, or a bucket would lose a
// different amount than it gained.
constexpr const char* kAmount = "CASE WHEN typeof({0}.so_tien) IN ('integer', 'real') THEN {0}.so_tien ELSE 0 END";

// A SELECT placed after this must give its seven values in this order.
constexpr const char* kTotalsColumns =
    "INSERT INTO journal_day_totals (voucher_mst_cty, ngay_ct, mst_cty, tk_no, tk_co, so_tien, line_count)";
// The conflict target has to repeat the expressions of idx_journal_day_totals_key, or SQLite
// rejects the statement. The ifnull is needed because NULLs never conflict in a unique index; the
// empty blob X'' equals no text, so a missing account stays apart from ''. A bucket of 100 with 1
// line that receives 50 with 1 line becomes 150 with 2.
constexpr const char* kAddToBucket =
    "ON CONFLICT (voucher_mst_cty, ngay_ct, mst_cty, ifnull(tk_no, X''), ifnull(tk_co, X'')) DO UPDATE SET"
    " so_tien = so_tien + excluded.so_tien, line_count = line_count + excluded.line_count";

// side("NEW", "tk_no") gives the CASE over NEW.tk_no. With fmt::runtime the pattern is checked
// when the text is built, so a wrong placeholder throws then instead of failing to compile.
std::string side(const char* row, const char* column) { return fmt::format(fmt::runtime(kAccountSide), row, column); }
std::string amount(const char* row) { return fmt::format(fmt::runtime(kAmount), row); }

// Adds the line `row` to the bucket of its voucher's company and date (a line of no voucher counts nowhere).
std::string add_line(const char* row) {
  // When a line is written before its voucher the SELECT yields no row and nothing is added;
  // add_voucher counts the line once the voucher arrives.
  return fmt::format(
      "{0} SELECT c.mst_cty, +c.ngay_ct, {1}.mst_cty, {2}, {3}, {4}, 1 FROM chung_tu c WHERE c.id = {1}.chung_tu_id"
      " {5};\n",
      kTotalsColumns, row, side(row, "tk_no"), side(row, "tk_co"), amount(row), kAddToBucket);
}

// Takes the line `row` out of its bucket; a bucket left without lines goes.
std::string remove_line(const char* row) {
  // The unary plus drops the numeric affinity of the DATE column, so dates are compared as stored.
  // Removal goes by line_count, not by the sum: lines of 100 and -100 total 0 yet keep their
  // bucket. From 150 with 2 lines, taking out 50 leaves 100 with 1. If the voucher is already
  // gone, the subquery is empty and nothing changes.
  return fmt::format(
      "UPDATE journal_day_totals SET so_tien = journal_day_totals.so_tien - ({1}),"
      " line_count = journal_day_totals.line_count - 1"
      " FROM (SELECT mst_cty AS voucher_mst_cty, +ngay_ct AS voucher_ngay_ct FROM chung_tu"
      " WHERE id = {0}.chung_tu_id) AS v"
      " WHERE journal_day_totals.voucher_mst_cty = v.voucher_mst_cty AND journal_day_totals.ngay_ct = v.voucher_ngay_ct"
      " AND journal_day_totals.mst_cty = {0}.mst_cty AND ifnull(journal_day_totals.tk_no, X'') = ifnull({2}, X'')"
      " AND ifnull(journal_day_totals.tk_co, X'') = ifnull({3}, X'');\n"
      "DELETE FROM journal_day_totals WHERE line_count = 0 AND (voucher_mst_cty, ngay_ct) IN"
      " (SELECT mst_cty, +ngay_ct FROM chung_tu WHERE id = {0}.chung_tu_id);\n",
      row, amount(row), side(row, "tk_no"), side(row, "tk_co"));
}

// The lines of the voucher `row`, summed per company and pair of accounts.
std::string voucher_lines(const char* row) {
  return fmt::format(
      "(SELECT b.mst_cty, {1} AS tk_no, {2} AS tk_co, TOTAL({3}) AS so_tien, COUNT(*) AS line_count"
      " FROM but_toan b WHERE b.chung_tu_id = {0}.id GROUP BY 1, 2, 3)",
      row, side("b", "tk_no"), side("b", "tk_co"), amount("b"));
}

std::string add_voucher(const char* row) {
  // WHERE true is there for the parser: without a WHERE, SQLite would read the ON of ON CONFLICT
  // as a join condition of the SELECT.
  return fmt::format(
      "{0} SELECT {1}.mst_cty, +{1}.ngay_ct, g.mst_cty, g.tk_no, g.tk_co, g.so_tien, g.line_count FROM {2} AS g"
      " WHERE true {3};\n",
      kTotalsColumns, row, voucher_lines(row), kAddToBucket);
}

std::string remove_voucher(const char* row) {
  // Company and date come from the trigger's row itself, not from chung_tu, so after an update the
  // OLD values still find the bucket the lines were counted in. The lines must still be in
  // but_toan when this runs.
  return fmt::format(
      "UPDATE journal_day_totals SET so_tien = journal_day_totals.so_tien - g.so_tien,"
      " line_count = journal_day_totals.line_count - g.line_count FROM {1} AS g"
      " WHERE journal_day_totals.voucher_mst_cty = {0}.mst_cty AND journal_day_totals.ngay_ct = +{0}.ngay_ct"
      " AND journal_day_totals.mst_cty = g.mst_cty"
      " AND ifnull(journal_day_totals.tk_no, X'') = ifnull(g.tk_no, X'')"
      " AND ifnull(journal_day_totals.tk_co, X'') = ifnull(g.tk_co, X'');\n"
      "DELETE FROM journal_day_totals WHERE voucher_mst_cty = {0}.mst_cty AND ngay_ct = +{0}.ngay_ct"
      " AND line_count = 0;\n",
      row, voucher_lines(row));
}

// Builds the table, fills it from the existing lines and then adds the triggers that keep it
// current. The fill is a plain INSERT without kAddToBucket, so a second run over filled buckets
// breaks the unique key.
std::string journal_day_totals() {
  // The voucher-removed trigger must be BEFORE DELETE: a cascade would otherwise have deleted the
  // lines before they could be summed. The cascaded line deletes then find no voucher in
  // remove_line, so nothing is subtracted twice. A change is a removal with OLD followed by an
  // addition with NEW. The line trigger lists just the columns that decide bucket or amount, so
  // setting ngay_chung_tu leaves the totals alone. ngay_ct has no declared type, which keeps the
  // voucher's date in its own storage class.
  return fmt::format(
      R"(
CREATE TABLE IF NOT EXISTS journal_day_totals (
    voucher_mst_cty TEXT NOT NULL,
    ngay_ct NOT NULL,
    mst_cty TEXT NOT NULL,
    tk_no TEXT,
    tk_co TEXT,
    so_tien REAL NOT NULL,
    line_count INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_journal_day_totals_key ON journal_day_totals(
    voucher_mst_cty, ngay_ct, mst_cty, ifnull(tk_no, X''), ifnull(tk_co, X''));
CREATE INDEX IF NOT EXISTS idx_journal_day_totals_mst ON journal_day_totals(mst_cty, ngay_ct);
{0} SELECT c.mst_cty, +c.ngay_ct, b.mst_cty, {1}, {2}, TOTAL({3}), COUNT(*)
  FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id GROUP BY 1, 2, 3, 4, 5;
CREATE TRIGGER IF NOT EXISTS journal_day_totals_line_added AFTER INSERT ON but_toan BEGIN
{4}END;
CREATE TRIGGER IF NOT EXISTS journal_day_totals_line_removed AFTER DELETE ON but_toan BEGIN
{5}END;
CREATE TRIGGER IF NOT EXISTS journal_day_totals_line_changed
AFTER UPDATE OF mst_cty, chung_tu_id, tk_no, tk_co, so_tien ON but_toan BEGIN
{5}{4}END;
CREATE TRIGGER IF NOT EXISTS journal_day_totals_voucher_added AFTER INSERT ON chung_tu BEGIN
{6}END;
CREATE TRIGGER IF NOT EXISTS journal_day_totals_voucher_removed BEFORE DELETE ON chung_tu BEGIN
{7}END;
CREATE TRIGGER IF NOT EXISTS journal_day_totals_voucher_changed AFTER UPDATE OF id, mst_cty, ngay_ct ON chung_tu
WHEN OLD.id IS NOT NEW.id OR OLD.mst_cty IS NOT NEW.mst_cty OR OLD.ngay_ct IS NOT NEW.ngay_ct BEGIN
{8}{9}END;
)",
      kTotalsColumns, side("b", "tk_no"), side("b", "tk_co"), amount("b"), add_line("NEW"), remove_line("OLD"),
      add_voucher("NEW"), remove_voucher("OLD"), remove_voucher("OLD"), add_voucher("NEW"));
}

}  // namespace

std::string_view journal_day_totals_schema() {
  // Built on the first call and kept until the program ends, so the returned view stays valid; a
  // view of a local string would dangle.
  static const std::string text = journal_day_totals();
  return text;
}

}  // namespace sokara::db::schema

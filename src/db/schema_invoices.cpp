// Companies, invoices, bank statement lines, download history and synchronisation state.
#include <fmt/format.h>

#include <string>

#include "db/schema_sql.h"

namespace sokara::db::schema {

// ky_hieu_hd is NOT NULL with '' as default so that invoices without one still meet the unique
// key; NULLs would count as distinct. mst_cty is in that key, so two companies can each hold the
// same invoice. hoa_don_fts is an external-content index: it keeps no copy of the text and follows
// hoa_don through the three triggers. Its 'delete' command must be given the values that were
// indexed, hence the same COALESCE on old and new.
const std::string_view kInitialSchema = R"sql(
CREATE TABLE IF NOT EXISTS cau_hinh_cong_ty (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ten_cty TEXT NOT NULL,
    mst TEXT NOT NULL UNIQUE,
    mat_khau_ma_hoa TEXT NOT NULL,
    thu_muc_luu TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS hoa_don (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    loai_hd TEXT NOT NULL,
    chieu TEXT NOT NULL CHECK(chieu IN ('ban_ra', 'mua_vao')),
    ky_hieu_mau TEXT NOT NULL DEFAULT '',
    ky_hieu_hd TEXT NOT NULL DEFAULT '',
    so_hd TEXT NOT NULL,
    ngay_hd DATE,
    ma_cqt TEXT,
    mst_nguoi_ban TEXT NOT NULL,
    ten_nguoi_ban TEXT NOT NULL,
    dia_chi_nguoi_ban TEXT,
    mst_nguoi_mua TEXT,
    ten_nguoi_mua TEXT,
    dia_chi_nguoi_mua TEXT,
    tien_truoc_thue REAL NOT NULL DEFAULT 0,
    thue_suat TEXT NOT NULL DEFAULT '0%',
    tien_thue REAL NOT NULL DEFAULT 0,
    tong_tien REAL NOT NULL DEFAULT 0,
    dong_tien TEXT NOT NULL DEFAULT 'VND',
    ty_gia REAL,
    hinh_thuc_tt TEXT,
    trang_thai TEXT NOT NULL DEFAULT 'Hợp lệ',
    ma_hd_goc TEXT,
    raw_json TEXT,
    file_pdf TEXT,
    file_xml TEXT,
    mst_cty TEXT NOT NULL,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(so_hd, ky_hieu_hd, mst_cty, chieu)
);

CREATE TABLE IF NOT EXISTS giao_dich_ngan_hang (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ngan_hang TEXT NOT NULL,
    so_tai_khoan TEXT NOT NULL,
    chu_tai_khoan TEXT NOT NULL,
    ngay_gd DATE,
    so_chung_tu TEXT,
    dien_giai TEXT,
    phat_sinh_no REAL NOT NULL DEFAULT 0,
    phat_sinh_co REAL NOT NULL DEFAULT 0,
    so_du REAL NOT NULL DEFAULT 0,
    dong_tien TEXT NOT NULL DEFAULT 'VND',
    doi_tac TEXT,
    ma_tham_chieu TEXT,
    mst_cty TEXT NOT NULL,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS lich_su_tai (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    loai TEXT NOT NULL,
    tu_ngay DATE,
    den_ngay DATE,
    so_luong INTEGER DEFAULT 0,
    trang_thai TEXT DEFAULT 'thanh_cong',
    ghi_chu TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS sync_state (
    mst_cty TEXT PRIMARY KEY,
    initial_sync_done INTEGER NOT NULL DEFAULT 0,
    last_full_sync_at DATETIME,
    last_incremental_sync_at DATETIME,
    last_sync_from DATE,
    last_sync_to DATE,
    session_expires_at DATETIME,
    sync_status TEXT NOT NULL DEFAULT 'idle',
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_hoa_don_mst_cty ON hoa_don(mst_cty);
CREATE INDEX IF NOT EXISTS idx_hoa_don_ngay ON hoa_don(ngay_hd);
CREATE INDEX IF NOT EXISTS idx_hoa_don_chieu ON hoa_don(chieu);
CREATE INDEX IF NOT EXISTS idx_hoa_don_mst_chieu_ngay_id ON hoa_don(mst_cty, chieu, ngay_hd DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_hoa_don_mst_ngay_id ON hoa_don(mst_cty, ngay_hd DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_hoa_don_mst_so_hd ON hoa_don(mst_cty, so_hd);
CREATE INDEX IF NOT EXISTS idx_hoa_don_mst_nb ON hoa_don(mst_cty, mst_nguoi_ban);
CREATE INDEX IF NOT EXISTS idx_hoa_don_mst_nm ON hoa_don(mst_cty, mst_nguoi_mua);
CREATE INDEX IF NOT EXISTS idx_gdnh_mst_cty ON giao_dich_ngan_hang(mst_cty);
CREATE INDEX IF NOT EXISTS idx_lich_su_tai_mst_cty ON lich_su_tai(mst_cty);

CREATE VIRTUAL TABLE IF NOT EXISTS hoa_don_fts USING fts5(
    so_hd,
    ky_hieu_hd,
    ma_cqt,
    mst_nguoi_ban,
    ten_nguoi_ban,
    mst_nguoi_mua,
    ten_nguoi_mua,
    content='hoa_don',
    content_rowid='id'
);

CREATE TRIGGER IF NOT EXISTS hoa_don_ai AFTER INSERT ON hoa_don BEGIN
    INSERT INTO hoa_don_fts(rowid, so_hd, ky_hieu_hd, ma_cqt, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua)
    VALUES (new.id, new.so_hd, new.ky_hieu_hd, COALESCE(new.ma_cqt, ''), new.mst_nguoi_ban, new.ten_nguoi_ban,
            COALESCE(new.mst_nguoi_mua, ''), COALESCE(new.ten_nguoi_mua, ''));
END;

CREATE TRIGGER IF NOT EXISTS hoa_don_ad AFTER DELETE ON hoa_don BEGIN
    INSERT INTO hoa_don_fts(hoa_don_fts, rowid, so_hd, ky_hieu_hd, ma_cqt, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua,
                            ten_nguoi_mua)
    VALUES ('delete', old.id, old.so_hd, old.ky_hieu_hd, COALESCE(old.ma_cqt, ''), old.mst_nguoi_ban, old.ten_nguoi_ban,
            COALESCE(old.mst_nguoi_mua, ''), COALESCE(old.ten_nguoi_mua, ''));
END;

CREATE TRIGGER IF NOT EXISTS hoa_don_au AFTER UPDATE ON hoa_don BEGIN
    INSERT INTO hoa_don_fts(hoa_don_fts, rowid, so_hd, ky_hieu_hd, ma_cqt, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua,
                            ten_nguoi_mua)
    VALUES ('delete', old.id, old.so_hd, old.ky_hieu_hd, COALESCE(old.ma_cqt, ''), old.mst_nguoi_ban, old.ten_nguoi_ban,
            COALESCE(old.mst_nguoi_mua, ''), COALESCE(old.ten_nguoi_mua, ''));
    INSERT INTO hoa_don_fts(rowid, so_hd, ky_hieu_hd, ma_cqt, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua)
    VALUES (new.id, new.so_hd, new.ky_hieu_hd, COALESCE(new.ma_cqt, ''), new.mst_nguoi_ban, new.ten_nguoi_ban,
            COALESCE(new.mst_nguoi_mua, ''), COALESCE(new.ten_nguoi_mua, ''));
END;
)sql";

// The invoice id is the primary key, so an invoice has at most one detail row. The cascade from
// hoa_don works on connections with foreign keys switched on.
const std::string_view kHoaDonDetailTable = R"sql(
CREATE TABLE IF NOT EXISTS hoa_don_detail (
    hoa_don_id INTEGER PRIMARY KEY,
    detail_json TEXT,
    raw_json TEXT,
    detail_fetched_at DATETIME,
    FOREIGN KEY (hoa_don_id) REFERENCES hoa_don(id) ON DELETE CASCADE
)
)sql";

// Reads detail_json and detail_fetched_at from hoa_don, which kInitialSchema does not create
// there, so those columns must be added first. An invoice is copied when either text holds more
// than spaces. OR IGNORE keeps a detail row that already exists, so a repeated run does not
// overwrite it.
const std::string_view kCopyInvoiceDetails = R"sql(
INSERT OR IGNORE INTO hoa_don_detail (hoa_don_id, detail_json, raw_json, detail_fetched_at)
SELECT id, detail_json, raw_json, detail_fetched_at
FROM hoa_don
WHERE (detail_json IS NOT NULL AND TRIM(detail_json) != '')
OR (raw_json IS NOT NULL AND TRIM(raw_json) != '')
)sql";

// Company and date range select the entries; the columns after them are there so that a report can
// be read from the index alone. A report that uses one more column goes back to the table.
// prev_hash, row_hash and ket_qua_kiem_tra are not in kInitialSchema and must exist before this
// runs.
const std::string_view kHoaDonReportIndex = R"sql(
CREATE INDEX IF NOT EXISTS idx_hoa_don_mst_ngay_bao_cao ON hoa_don(
    mst_cty, ngay_hd, id, chieu, so_hd, ky_hieu_hd, tong_tien, prev_hash, row_hash, mst_nguoi_ban, ten_nguoi_ban,
    mst_nguoi_mua, ten_nguoi_mua, tien_truoc_thue, tien_thue, trang_thai, ket_qua_kiem_tra, ma_hd_goc)
)sql";

// With company and direction fixed, entries lie in buyer order, so totals per buyer need neither a
// sort nor a table read.
const std::string_view kHoaDonBuyerTotalsIndex = R"sql(
CREATE INDEX IF NOT EXISTS idx_hoa_don_mst_chieu_nguoi_mua_tong ON hoa_don(
    mst_cty, chieu, mst_nguoi_mua, ten_nguoi_mua, tong_tien)
)sql";

// The CASE makes sure json_extract sees valid JSON, as it raises an error on malformed text and
// SQL does not promise the order of AND terms. With raw_json {"id":"A1"}, a ma_hd_goc of 'A1' is
// cleared; if the JSON has its own ma_hd_goc key, even a null one, the value stays. The casts let
// a numeric id match the text column.
const std::string_view kClearOwnCodeAsOriginal = R"sql(
UPDATE hoa_don SET ma_hd_goc = NULL
WHERE ma_hd_goc IS NOT NULL AND raw_json IS NOT NULL
  AND CASE WHEN json_valid(raw_json) AND json_type(raw_json) = 'object' THEN
        json_type(raw_json, '$.ma_hd_goc') IS NULL
        AND (ma_hd_goc = CAST(json_extract(raw_json, '$.mhdon') AS TEXT)
             OR ma_hd_goc = CAST(json_extract(raw_json, '$.id') AS TEXT))
      ELSE 0 END
)sql";

// Lets an invoice found by its id be checked for company, direction and date without reading the
// full row, which carries raw_json.
const std::string_view kInvoiceSearchIndex =
    "CREATE INDEX IF NOT EXISTS idx_hoa_don_tim_kiem ON hoa_don(id, mst_cty, chieu, ngay_hd)";

// The row form lists each distinct word of the index once, with its counts. It stores nothing
// itself and refers to hoa_don_fts by name.
const std::string_view kInvoiceWordsTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS hoa_don_fts_tu USING fts5vocab(hoa_don_fts, row)";

namespace {

// The scope words of the invoice `row` (NEW, OLD or the table itself): its company's and its company's and
// direction's, as invoice_scope_words (search_scope.h) spells them for a search.
constexpr const char* kScopeWords =
    "CASE WHEN typeof({0}.mst_cty) = 'text' THEN 'c' ELSE 'k' END || hex({0}.mst_cty) || ' ' ||"
    " CASE WHEN typeof({0}.mst_cty) = 'text' THEN 'c' ELSE 'k' END || hex({0}.mst_cty) || 'h' ||"
    " CASE {0}.chieu WHEN 'ban_ra' THEN 'b' WHEN 'mua_vao' THEN 'm' ELSE 'x' || hex({0}.chieu) END";

// Company '01' with 'ban_ra' gives "c3031 c3031hb": one word to match the company, one for company
// and direction. Hex leaves just letters and digits, so the tokenizer cannot split a code such as
// '01-2', and h is no hex digit, so it marks where the company ends.
std::string scope_words(const char* row) { return fmt::format(fmt::runtime(kScopeWords), row); }

// The values of the full-text entry of the invoice `row`, in the index's column order.
std::string entry_values(const char* row) {
  // NEW and OLD go through the same text, so a 'delete' names exactly the words that the insert
  // put in.
  return fmt::format(
      "{0}.id, {0}.so_hd, {0}.ky_hieu_hd, COALESCE({0}.ma_cqt, ''), {0}.mst_nguoi_ban, {0}.ten_nguoi_ban,"
      " COALESCE({0}.mst_nguoi_mua, ''), COALESCE({0}.ten_nguoi_mua, ''), {1}",
      row, scope_words(row));
}

// The old triggers and table have to be dropped first, as IF NOT EXISTS would otherwise keep the
// ones without pham_vi. The view is needed because the index reads its content by column name and
// hoa_don has no pham_vi. The 'rebuild' then indexes the invoices already stored, so the cost of a
// run grows with their number.
std::string invoice_search_scope() {
  // Must stay in step with entry_values: rowid takes the invoice id, pham_vi the scope words.
  constexpr const char* kColumns =
      "rowid, so_hd, ky_hieu_hd, ma_cqt, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua, pham_vi";
  // On an update the OLD entry goes out before the NEW one comes in. By then hoa_don holds the new
  // values, so the old words must come from OLD: if a seller changes from 'An' to 'Binh', skipping
  // the delete would leave the invoice listed under 'an'. The view passes the table name to
  // scope_words since its FROM has no alias.
  return fmt::format(
      R"(
DROP TRIGGER IF EXISTS hoa_don_ai;
DROP TRIGGER IF EXISTS hoa_don_ad;
DROP TRIGGER IF EXISTS hoa_don_au;
DROP TABLE IF EXISTS hoa_don_fts;
CREATE VIEW IF NOT EXISTS hoa_don_fts_nguon AS SELECT id, so_hd, ky_hieu_hd, ma_cqt, mst_nguoi_ban, ten_nguoi_ban,
    mst_nguoi_mua, ten_nguoi_mua, {1} AS pham_vi FROM hoa_don;
CREATE VIRTUAL TABLE IF NOT EXISTS hoa_don_fts USING fts5(
    so_hd, ky_hieu_hd, ma_cqt, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua, pham_vi,
    content='hoa_don_fts_nguon', content_rowid='id'
);
INSERT INTO hoa_don_fts(hoa_don_fts) VALUES('rebuild');
CREATE VIRTUAL TABLE IF NOT EXISTS hoa_don_fts_lan USING fts5vocab(hoa_don_fts, instance);
CREATE TRIGGER IF NOT EXISTS hoa_don_ai AFTER INSERT ON hoa_don BEGIN
    INSERT INTO hoa_don_fts({0}) VALUES ({2});
END;
CREATE TRIGGER IF NOT EXISTS hoa_don_ad AFTER DELETE ON hoa_don BEGIN
    INSERT INTO hoa_don_fts(hoa_don_fts, {0}) VALUES ('delete', {3});
END;
CREATE TRIGGER IF NOT EXISTS hoa_don_au AFTER UPDATE ON hoa_don BEGIN
    INSERT INTO hoa_don_fts(hoa_don_fts, {0}) VALUES ('delete', {3});
    INSERT INTO hoa_don_fts({0}) VALUES ({2});
END;
)",
      kColumns, scope_words("hoa_don"), entry_values("NEW"), entry_values("OLD"));
}

}  // namespace

std::string_view invoice_search_scope_schema() {
  // The static string is formatted once, on the first call, and outlives the views handed out.
  static const std::string text = invoice_search_scope();
  return text;
}

}  // namespace sokara::db::schema

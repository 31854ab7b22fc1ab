// Tax-filing dossiers, the at-rest policy record, the auto-journal, signing tokens and the audit trail.
#include "db/schema_sql.h"

namespace sokara::db::schema {

// Holds SQL texts that create tables with their indexes and triggers, plus a list of keyword rules
// and the insert that stores one of them. Nothing runs here: a table's text must run before the
// indexes, triggers or inserts that name it. IF NOT EXISTS lets a text run again, but it also
// leaves an existing table or trigger as it was, so editing a text does not alter databases that
// already have the object. This first text holds three statements, so it needs exec_script;
// prepare refuses more than one.
const std::string_view kHoSoThueDienTu = R"sql(
CREATE TABLE IF NOT EXISTS ho_so_thue_dien_tu (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    ma_ho_so TEXT NOT NULL,
    ten_tthc TEXT,
    to_khai TEXT,
    ky_tinh_thue TEXT,
    loai_to_khai TEXT,
    lan_nop_bo_sung TEXT,
    lan_nop TEXT,
    co_quan_tiep_nhan TEXT,
    ngay_nop TEXT,
    trang_thai TEXT,
    ho_so_dinh_kem TEXT,
    chi_tiet_json TEXT,
    tien_trinh_json TEXT,
    raw_html TEXT,
    file_path TEXT,
    synced_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(mst_cty, ma_ho_so)
);
CREATE INDEX IF NOT EXISTS idx_hstdt_mst_ngay ON ho_so_thue_dien_tu(mst_cty, ngay_nop DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_hstdt_ma_ho_so ON ho_so_thue_dien_tu(mst_cty, ma_ho_so);
)sql";

// One row per key. The default fills updated_at on insert alone, so an UPDATE of value must set
// the time itself.
const std::string_view kLocalCryptoMeta = R"sql(
CREATE TABLE IF NOT EXISTS local_crypto_meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
)sql";

const std::string_view kAutoJournalRulesTable = R"sql(
CREATE TABLE IF NOT EXISTS auto_journal_rules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL DEFAULT '',
    keyword TEXT NOT NULL,
    match_type TEXT NOT NULL DEFAULT 'contains',
    tk_no TEXT NOT NULL,
    tk_co TEXT NOT NULL DEFAULT '331',
    ghi_chu TEXT,
    priority INTEGER NOT NULL DEFAULT 10,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
)
)sql";

const std::string_view kAutoJournalRulesIndex =
    "CREATE INDEX IF NOT EXISTS idx_journal_rules_mst ON auto_journal_rules(mst_cty);";

// The UNIQUE key keeps one row per company, partner and goods name. mst_doi_tac is NOT NULL
// because SQLite treats NULLs in a UNIQUE key as distinct, which would let rows without a partner
// repeat. count_used starts at 1, so the insert itself counts as the first use.
const std::string_view kAutoJournalMemoryTable = R"sql(
CREATE TABLE IF NOT EXISTS auto_journal_memory (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    mst_doi_tac TEXT NOT NULL DEFAULT '',
    ten_hang_hoa TEXT NOT NULL,
    tk_no TEXT NOT NULL,
    tk_co TEXT NOT NULL,
    count_used INTEGER NOT NULL DEFAULT 1,
    last_used_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(mst_cty, mst_doi_tac, ten_hang_hoa)
)
)sql";

const std::string_view kAutoJournalMemoryIndex =
    "CREATE INDEX IF NOT EXISTS idx_journal_mem_lookup ON auto_journal_memory(mst_cty, mst_doi_tac, ten_hang_hoa);";

// The four parameters follow the field order of SeedRule: keyword, tk_no, tk_co, ghi_chu. The
// first seed thus binds "xăng", "6422", "331" and its note, while match type and priority are
// fixed in the text.
const std::string_view kInsertSeedRule =
    "INSERT OR IGNORE INTO auto_journal_rules (mst_cty, keyword, match_type, tk_no, tk_co, ghi_chu, priority)\n"
    "VALUES ('', ?, 'contains', ?, ?, ?, 10)";

// The size is part of the type declared in the header, so both change together; too few entries
// would still compile and leave blank rules at the end. Every seed gets priority 10, so priority
// does not separate overlapping keywords: "mực in cho máy in" contains both "mực in" (6423) and
// "máy in" (242).
const std::array<SeedRule, 27> kSeedRules = {{
    {"xăng", "6422", "331", "Nhiên liệu xăng xe"},
    {"dầu diesel", "6422", "331", "Nhiên liệu dầu xe máy móc"},
    {"nhớt", "6422", "331", "Dầu nhớt bôi trơn"},
    {"vé cầu đường", "6422", "111", "Phí cầu đường, bot"},
    {"phí bot", "6422", "111", "Phí bot"},
    {"tiếp khách", "6428", "331", "Chi phí tiếp khách"},
    {"ăn uống", "6428", "331", "Chi phí ăn uống tiếp khách"},
    {"nhà hàng", "6428", "331", "Chi phí nhà hàng tiếp khách"},
    {"cà phê", "6428", "111", "Chi phí cà phê tiếp khách"},
    {"giấy in", "6423", "331", "Văn phòng phẩm giấy in"},
    {"văn phòng phẩm", "6423", "331", "Văn phòng phẩm chung"},
    {"mực in", "6423", "331", "Mực máy in"},
    {"bút", "6423", "111", "Bút viết văn phòng"},
    {"cước viễn thông", "6427", "331", "Dịch vụ viễn thông"},
    {"internet", "6427", "331", "Dịch vụ internet mạng"},
    {"fpt telecom", "6427", "331", "Cước mạng FPT"},
    {"viettel", "6427", "331", "Cước mạng/SIM Viettel"},
    {"vnpt", "6427", "331", "Cước mạng VNPT"},
    {"tiền điện", "6427", "331", "Điện năng tiêu thụ"},
    {"tiền nước", "6427", "331", "Nước sinh hoạt"},
    {"vệ sinh", "6427", "331", "Dịch vụ vệ sinh văn phòng"},
    {"thuê văn phòng", "6427", "331", "Chi phí thuê văn phòng"},
    {"máy tính", "242", "331", "CCDC máy tính chờ phân bổ"},
    {"laptop", "242", "331", "CCDC laptop chờ phân bổ"},
    {"máy in", "242", "331", "CCDC máy in chờ phân bổ"},
    {"điều hòa", "242", "331", "CCDC điều hòa máy lạnh"},
    {"bàn làm việc", "242", "331", "Bàn ghế văn phòng"},
}};

// A NULL seri_token never collides in the UNIQUE key, so rows without a serial may repeat for one
// company and provider. The two counters default to 0 only when left out of the insert; an
// explicit NULL is stored, and get_int64 then fails on it.
const std::string_view kTokenHsmTable = R"sql(
CREATE TABLE IF NOT EXISTS quan_ly_token_hsm (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL,
    ten_cty TEXT,
    nha_cung_cap TEXT NOT NULL,
    loai_chu_ky TEXT NOT NULL DEFAULT 'USB_TOKEN',
    seri_token TEXT,
    ngay_het_han DATE,
    so_hd_tong INTEGER DEFAULT 0,
    so_hd_da_dung INTEGER DEFAULT 0,
    ghi_chu TEXT,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(mst_cty, nha_cung_cap, seri_token)
)
)sql";

const std::string_view kTokenHsmMstIndex =
    "CREATE INDEX IF NOT EXISTS idx_token_hsm_mst ON quan_ly_token_hsm(mst_cty);";
// Leads with the expiry date rather than the company, so a date range can be sought across all
// companies.
const std::string_view kTokenHsmHetHanIndex =
    "CREATE INDEX IF NOT EXISTS idx_token_hsm_hethan ON quan_ly_token_hsm(ngay_het_han);";

// ban_ghi_id is TEXT so that keys of different kinds fit: id 42 is stored as '42', which get_text
// reads and get_int64 refuses. chu_ky_bao_mat has no default, so an insert without it fails.
const std::string_view kAuditLogsTable = R"sql(
CREATE TABLE IF NOT EXISTS audit_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mst_cty TEXT NOT NULL DEFAULT '',
    hanh_dong TEXT NOT NULL,
    bang_du_lieu TEXT NOT NULL,
    ban_ghi_id TEXT NOT NULL,
    du_lieu_cu TEXT,
    du_lieu_moi TEXT,
    nguoi_thuc_hien TEXT,
    dia_chi_ip TEXT,
    chu_ky_bao_mat TEXT NOT NULL,
    synced_to_cloud INTEGER NOT NULL DEFAULT 0,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
)
)sql";

const std::string_view kAuditMstIndex = "CREATE INDEX IF NOT EXISTS idx_audit_mst ON audit_logs(mst_cty);";
// CURRENT_TIMESTAMP writes UTC as "YYYY-MM-DD HH:MM:SS", so the text order of this index is also
// the order in time.
const std::string_view kAuditCreatedIndex = "CREATE INDEX IF NOT EXISTS idx_audit_created ON audit_logs(created_at);";
const std::string_view kAuditSyncedIndex =
    "CREATE INDEX IF NOT EXISTS idx_audit_synced ON audit_logs(synced_to_cloud);";

// Fires when the SET list names one of these columns, even if the value stays the same.
// synced_to_cloud is left out so that the flag can still go from 0 to 1; an UPDATE that sets it
// together with hanh_dong is refused whole. A column added to the table later is guarded only if
// this list names it.
const std::string_view kPreventAuditUpdateTrigger = R"sql(
CREATE TRIGGER IF NOT EXISTS trg_prevent_audit_update
BEFORE UPDATE OF mst_cty, hanh_dong, bang_du_lieu, ban_ghi_id, du_lieu_cu, du_lieu_moi, chu_ky_bao_mat, created_at ON audit_logs
BEGIN
    SELECT RAISE(ABORT, 'Du lieu kiem toan audit_logs la bat bien, khong the cap nhat!');
END
)sql";

// Runs for each row about to go, so a DELETE that matches no row still succeeds. ABORT undoes the
// failing statement but leaves the caller's transaction open, and this text reaches the caller as
// SQLite's error message.
const std::string_view kPreventAuditDeleteTrigger = R"sql(
CREATE TRIGGER IF NOT EXISTS trg_prevent_audit_delete
BEFORE DELETE ON audit_logs
BEGIN
    SELECT RAISE(ABORT, 'Du lieu kiem toan audit_logs la bat bien, khong the xoa!');
END
)sql";

}  // namespace sokara::db::schema

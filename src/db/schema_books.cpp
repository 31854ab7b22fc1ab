// The double-entry books: chart of accounts, partners, items, vouchers, journal lines, fixed assets, locked periods.
#include "db/schema_sql.h"

namespace sokara::db::schema {

const std::string_view kCheDoKeToanColumn =
    "ALTER TABLE cau_hinh_cong_ty ADD COLUMN che_do_ke_toan TEXT NOT NULL DEFAULT 'tt200';";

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

const std::string_view kButToanVoucherAmountsIndex = R"sql(
CREATE INDEX IF NOT EXISTS idx_buttoan_ct_tk_tien ON but_toan(chung_tu_id, tk_no, tk_co, so_tien)
)sql";

}  // namespace sokara::db::schema

#include "db/migrations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db_test_support.h"

namespace sokara::db {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::make_database;
using testing::rows;
using testing::value;

class SchemaTest : public ::testing::Test {
 protected:
  std::string path() const { return (tmp.path() / "sokara.db").string(); }
  // A connection with foreign keys on, as the pool gives them.
  Connection connect() {
    auto conn = Connection::open(path());
    EXPECT_TRUE(conn->exec_script("PRAGMA foreign_keys=ON"));
    return std::move(conn.value());
  }
  // A store made at version `from`, migrated to the latest; then each read's query plan has its text.
  void expect_plans_after_migrating(int from, std::initializer_list<std::pair<const char*, const char*>> reads) {
    make_database(path(), from);
    auto pool = Pool::open(path());
    ASSERT_TRUE(apply_migrations(**pool));
    EXPECT_EQ(value(path(), "SELECT MAX(version) FROM schema_migrations"), std::to_string(kLatestSchemaVersion));
    for (const auto& [read, plan] : reads) {
      EXPECT_THAT(rows(path(), std::string("EXPLAIN QUERY PLAN ") + read),
                  ::testing::Contains(::testing::HasSubstr(plan)))
          << read;
    }
  }
  testing::TempDir tmp;
};

// Invoices written by hand: these tests build stores of older schema versions too, which the seed builder (the
// current schema) cannot write.
constexpr const char* kInvoiceColumns =
    "INSERT INTO hoa_don (loai_hd, chieu, so_hd, mst_nguoi_ban, ten_nguoi_ban, mst_cty, detail_json, raw_json) "
    "VALUES ('01GTKT', 'mua_vao', ?, '0101', 'Người bán', '0202', ?, ?)";

TEST_F(SchemaTest, ColumnExistsAnswersForTablesThatMayNotExist) {
  make_database(path(), 1);
  auto conn = connect();
  EXPECT_TRUE(column_exists(conn, "hoa_don", "raw_json").value());
  EXPECT_FALSE(column_exists(conn, "hoa_don", "RAW_JSON").value()) << "names compare byte for byte";
  EXPECT_FALSE(column_exists(conn, "hoa_don", "detail_json").value());
  EXPECT_FALSE(column_exists(conn, "no_such_table", "id").value());
}

// Which invoices get a detail row when the detail data moves to its own table.
TEST_F(SchemaTest, DetailSplitCopiesInvoicesWithNonBlankDetailOrRawData) {
  make_database(path(), 8);
  {
    auto conn = connect();
    auto add = [&](const char* so_hd, std::optional<std::string> detail, std::optional<std::string> raw) {
      ASSERT_TRUE(conn.execute(kInvoiceColumns, so_hd, detail, raw)) << so_hd;
    };
    add("spaces_only", "   ", std::nullopt);
    add("raw_only", std::nullopt, R"({"a":1})");
    add("line_break", "\n", std::nullopt);
    add("empty_both", "", "");
    add("detail", "[1]", "");
  }
  auto pool = Pool::open(path());
  ASSERT_TRUE(apply_migrations(**pool));
  EXPECT_THAT(rows(path(),
                   "SELECT h.so_hd, quote(d.detail_json), quote(d.raw_json) FROM hoa_don_detail d "
                   "JOIN hoa_don h ON h.id = d.hoa_don_id ORDER BY d.hoa_don_id"),
              ElementsAre("raw_only|NULL|'{\"a\":1}'", "line_break|'\n'|NULL", "detail|'[1]'|''"));
}

// The reports that read whole periods of invoices (the hash chain, the tax inspection, the invoice watchdog) find every
// column they need in the version-15 index, so they never read the invoice rows with their portal JSON.
TEST_F(SchemaTest, Version15CoversTheWholePeriodInvoiceReads) {
  make_database(path(), 14);
  {
    auto conn = connect();
    ASSERT_TRUE(conn.execute(kInvoiceColumns, "HD1", "[]", "{}"));
  }
  auto pool = Pool::open(path());
  ASSERT_TRUE(apply_migrations(**pool, 15));
  EXPECT_EQ(value(path(), "SELECT MAX(version) FROM schema_migrations"), "15");
  for (const char* read :
       {"SELECT id, so_hd, ky_hieu_hd, tong_tien, prev_hash, row_hash FROM hoa_don WHERE mst_cty = '0202' "
        "ORDER BY ngay_hd ASC, id ASC",
        "SELECT id, so_hd, ky_hieu_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, tong_tien, tien_thue, "
        "tien_truoc_thue, trang_thai, ket_qua_kiem_tra, ma_hd_goc FROM hoa_don WHERE mst_cty = '0202' AND "
        "chieu = 'mua_vao' AND ngay_hd >= '2024-01-01' AND ngay_hd <= '2024-12-31' ORDER BY ngay_hd DESC, id DESC",
        "SELECT COUNT(*), TOTAL(tien_truoc_thue), TOTAL(tong_tien) FROM hoa_don WHERE mst_cty = '0202' AND "
        "chieu = 'ban_ra' AND ngay_hd >= '2024-01-01' AND ngay_hd <= '2024-12-31'"}) {
    EXPECT_THAT(rows(path(), std::string("EXPLAIN QUERY PLAN ") + read),
                ::testing::Contains(::testing::HasSubstr("USING COVERING INDEX idx_hoa_don_mst_ngay_bao_cao")))
        << read;
  }
}

// Version 16 adds the stock notes beside the items a version-15 store already holds; a note made from an invoice is
// written once per company and kind.
TEST_F(SchemaTest, Version16AddsStockNotesAndKeepsItems) {
  make_database(path(), 15);
  {
    auto conn = connect();
    ASSERT_TRUE(conn.execute("INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten) VALUES ('0202', 'BB-9534', 'Bút bi')"));
  }
  auto pool = Pool::open(path());
  ASSERT_TRUE(apply_migrations(**pool, 16));
  EXPECT_EQ(value(path(), "SELECT MAX(version) FROM schema_migrations"), "16");
  EXPECT_THAT(rows(path(), "SELECT ma_vt, ten, quote(tk_chi_phi), quote(tk_doanh_thu) FROM vat_tu_hang_hoa"),
              ElementsAre("BB-9534|Bút bi|NULL|NULL"));
  auto conn = connect();
  const char* note =
      "INSERT INTO phieu_kho (mst_cty, so_phieu, loai_phieu, hoa_don_id) VALUES ('0202', 'PNK-1', 'NHAP', 7)";
  ASSERT_TRUE(conn.execute(note));
  EXPECT_FALSE(conn.execute(note)) << "one note per invoice";
  ASSERT_TRUE(conn.execute("INSERT INTO chi_tiet_phieu_kho (phieu_kho_id, ma_vt) VALUES (1, 'BB-9534')"));
  ASSERT_TRUE(conn.execute("DELETE FROM phieu_kho"));
  EXPECT_EQ(value(path(), "SELECT COUNT(*) FROM chi_tiet_phieu_kho"), "0") << "lines go with their note";
}

// The radar's two whole-company reads find every column they need in the version-17 indexes of a version-16 store.
TEST_F(SchemaTest, Version17CoversTheRadarsJournalAndBuyerReads) {
  expect_plans_after_migrating(
      16, {{"SELECT b.tk_no, b.tk_co, b.so_tien FROM chung_tu c JOIN but_toan b ON b.chung_tu_id = c.id "
            "WHERE c.mst_cty = '0202'",
            "USING COVERING INDEX idx_buttoan_ct_tk_tien"},
           {"SELECT mst_nguoi_mua, ten_nguoi_mua, TOTAL(tong_tien) AS tong FROM hoa_don WHERE mst_cty = '0202' AND "
            "chieu = 'ban_ra' GROUP BY mst_nguoi_mua, ten_nguoi_mua ORDER BY tong DESC LIMIT 5",
            "USING COVERING INDEX idx_hoa_don_mst_chieu_nguoi_mua_tong"}});
}

// The lines of one account, debited or credited, are read from an index by account alone (version 19's, or version
// 22's by account and voucher date); the older index by debit account, which the debit-side one starts with, is gone.
TEST_F(SchemaTest, Version19CoversTheLedgersLinesOfOneAccountOnEachSide) {
  expect_plans_after_migrating(
      18, {{"SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan WHERE mst_cty = '0202' AND tk_no = '642'",
            "USING COVERING INDEX idx_buttoan_mst_no_"},
           {"SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan WHERE mst_cty = '0202' AND tk_co = '642'"
            " AND tk_no IS NOT '642'",
            "USING COVERING INDEX idx_buttoan_mst_co_"}});
  EXPECT_EQ(value(path(), "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'idx_buttoan_mst_tk'"), "0");
}

// The general ledger of a range of dates reads only that range of each side's lines, by the lines' voucher dates.
TEST_F(SchemaTest, Version22ReadsARangeOfTheLedgersLinesByVoucherDate) {
  expect_plans_after_migrating(
      21,
      {{"SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan WHERE mst_cty = '0202' AND tk_no = '642'"
        " AND ngay_chung_tu >= '2024-03-01' AND ngay_chung_tu <= '2024-03-31'",
        "USING COVERING INDEX idx_buttoan_mst_no_ngay (mst_cty=? AND tk_no=? AND ngay_chung_tu>? AND ngay_chung_tu<?)"},
       {"SELECT chung_tu_id, id, tk_no, so_tien, dien_giai FROM but_toan WHERE mst_cty = '0202' AND tk_co = '642'"
        " AND ngay_chung_tu >= '2024-03-01' AND ngay_chung_tu <= '2024-03-31' AND tk_no IS NOT '642'",
        "USING COVERING INDEX idx_buttoan_mst_co_ngay (mst_cty=? AND tk_co=? AND ngay_chung_tu>? AND "
        "ngay_chung_tu<?)"}});
}

// The turnover reports sum a company's day totals per pair of accounts from one index alone, in its order, with no
// sort of their own.
TEST_F(SchemaTest, Version25SumsTheDayTotalsOfACompanyPairByPairInItsIndex) {
  const std::string read =
      "SELECT tk_no, tk_co, TOTAL(CASE WHEN +ngay_ct < '2024-01-01' THEN so_tien END) FROM journal_day_totals"
      " WHERE mst_cty = '0202' AND (+ngay_ct < '2024-01-01' OR +ngay_ct <= '2024-12-31')"
      " GROUP BY tk_no, tk_co ORDER BY tk_no, tk_co";
  expect_plans_after_migrating(24, {{read.c_str(), "USING COVERING INDEX idx_journal_day_totals_pairs (mst_cty=?)"}});
  EXPECT_THAT(rows(path(), "EXPLAIN QUERY PLAN " + read),
              ::testing::Not(::testing::Contains(::testing::HasSubstr("TEMP B-TREE"))));
}

// Older downloads stored an invoice's own portal code or id as the reference of the invoice it replaces; such rows
// get none, while a reference that the portal item itself carried, and rows whose raw text is no object, stay.
TEST_F(SchemaTest, Version20ClearsAnInvoicesOwnCodeTakenForItsOriginal) {
  make_database(path(), 19);
  {
    auto conn = connect();
    auto add = [&](const char* so_hd, const char* ma_hd_goc, const char* raw) {
      ASSERT_TRUE(conn.execute(kInvoiceColumns, so_hd, nullptr, raw)) << so_hd;
      ASSERT_TRUE(conn.execute("UPDATE hoa_don SET ma_hd_goc = ? WHERE so_hd = ?", ma_hd_goc, so_hd)) << so_hd;
    };
    add("1", "m-1", R"({"shdon":1,"mhdon":"m-1","id":"i-1"})");
    add("2", "i-2", R"({"shdon":2,"id":"i-2"})");
    add("3", "42", R"({"shdon":3,"id":42})");
    add("4", "1C24TAA-7", R"({"shdon":4,"ma_hd_goc":"1C24TAA-7","mhdon":"1C24TAA-7"})");
    add("5", "m-5", "not json");
    add("6", "m-6", R"(["m-6"])");
    add("7", "other", R"({"shdon":7,"mhdon":"m-7"})");
  }
  auto pool = Pool::open(path());
  ASSERT_TRUE(apply_migrations(**pool));
  EXPECT_THAT(rows(path(), "SELECT so_hd || '=' || COALESCE(ma_hd_goc, 'NULL') FROM hoa_don ORDER BY so_hd"),
              ElementsAre("1=NULL", "2=NULL", "3=NULL", "4=1C24TAA-7", "5=m-5", "6=m-6", "7=other"));
}

TEST_F(SchemaTest, InvoiceSearchIndexFollowsEveryChange) {
  make_database(path(), kLatestSchemaVersion);
  auto conn = connect();
  ASSERT_TRUE(conn.execute(kInvoiceColumns, "HD0001", nullptr, nullptr));
  ASSERT_TRUE(conn.execute(kInvoiceColumns, "HD0002", nullptr, nullptr));
  ASSERT_TRUE(conn.execute("UPDATE hoa_don SET row_hash = 'abc', ten_nguoi_mua = 'Khách Hàng' WHERE so_hd = 'HD0001'"));
  ASSERT_TRUE(conn.execute("DELETE FROM hoa_don WHERE so_hd = 'HD0002'"));
  EXPECT_TRUE(conn.exec_script("INSERT INTO hoa_don_fts(hoa_don_fts) VALUES('integrity-check')"));
  EXPECT_EQ(value(path(), "SELECT rowid FROM hoa_don_fts WHERE hoa_don_fts MATCH 'khách'"), "1");
  EXPECT_THAT(rows(path(), "SELECT rowid FROM hoa_don_fts WHERE hoa_don_fts MATCH 'HD0002'"), IsEmpty());
}

// Invoices stored before the full-text index carried each invoice's scope stay found by every word after it, and each
// is found within its own company and direction alone; the index then follows every write as before.
TEST_F(SchemaTest, Version23KeepsEveryInvoiceSearchableWithinItsScope) {
  make_database(path(), 22);
  {
    auto conn = connect();
    ASSERT_TRUE(conn.execute(kInvoiceColumns, "HD0001", nullptr, nullptr));
    ASSERT_TRUE(conn.execute(kInvoiceColumns, "HD0002", nullptr, nullptr));
    ASSERT_TRUE(
        conn.execute("UPDATE hoa_don SET mst_cty = '0303', chieu = 'ban_ra', ten_nguoi_mua = 'Khách Hàng', "
                     "ma_cqt = '00AB12' WHERE so_hd = 'HD0002'"));
  }
  auto pool = Pool::open(path());
  ASSERT_TRUE(apply_migrations(**pool));
  auto conn = connect();
  EXPECT_TRUE(conn.exec_script("INSERT INTO hoa_don_fts(hoa_don_fts) VALUES('integrity-check')"));
  auto found = [&](const std::string& match) {
    return rows(path(), "SELECT rowid FROM hoa_don_fts WHERE hoa_don_fts MATCH '" + match + "' ORDER BY rowid");
  };
  EXPECT_THAT(found("người"), ElementsAre("1", "2"));
  EXPECT_THAT(found("khách AND 00ab12 AND hd0002"), ElementsAre("2"));
  EXPECT_THAT(rows(path(), "SELECT term FROM hoa_don_fts_tu WHERE term >= 'kh' AND term < 'ki'"), ElementsAre("khach"));
  // The scope words: "c" and the tax code's bytes in hexadecimal; then "h" and the direction.
  EXPECT_THAT(found("pham_vi : c30323032"), ElementsAre("1"));
  EXPECT_THAT(found("pham_vi : c30323032hm"), ElementsAre("1"));
  EXPECT_THAT(found("pham_vi : c30323032hb"), IsEmpty());
  EXPECT_THAT(found("pham_vi : c30333033hb"), ElementsAre("2"));

  ASSERT_TRUE(conn.execute("UPDATE hoa_don SET chieu = 'mua_vao', row_hash = 'abc' WHERE so_hd = 'HD0002'"));
  ASSERT_TRUE(conn.execute(kInvoiceColumns, "HD0003", nullptr, nullptr));
  ASSERT_TRUE(conn.execute("DELETE FROM hoa_don WHERE so_hd = 'HD0001'"));
  EXPECT_TRUE(conn.exec_script("INSERT INTO hoa_don_fts(hoa_don_fts) VALUES('integrity-check')"));
  EXPECT_THAT(found("pham_vi : c30333033hm"), ElementsAre("2"));
  EXPECT_THAT(found("pham_vi : c30323032"), ElementsAre("3"));
  EXPECT_THAT(found("hd0001"), IsEmpty());
  // A rebuild reads the same entries from the rows.
  EXPECT_TRUE(
      conn.exec_script("INSERT INTO hoa_don_fts(hoa_don_fts) VALUES('rebuild');"
                       "INSERT INTO hoa_don_fts(hoa_don_fts) VALUES('integrity-check')"));
  EXPECT_THAT(found("pham_vi : c30333033hm AND khách"), ElementsAre("2"));
}

TEST_F(SchemaTest, AuditRowsCanOnlyBeAppendedAndMarkedUploaded) {
  make_database(path(), kLatestSchemaVersion);
  auto conn = connect();
  ASSERT_TRUE(
      conn.execute("INSERT INTO audit_logs (hanh_dong, bang_du_lieu, ban_ghi_id, du_lieu_moi, chu_ky_bao_mat) "
                   "VALUES ('THEM', 'hoa_don', '1', '{}', 'sig')"));
  EXPECT_TRUE(conn.execute("UPDATE audit_logs SET synced_to_cloud = 1 WHERE id = 1"));
  EXPECT_EQ(conn.execute("UPDATE audit_logs SET du_lieu_moi = du_lieu_moi").error(),
            "Du lieu kiem toan audit_logs la bat bien, khong the cap nhat!");
  EXPECT_EQ(conn.execute("DELETE FROM audit_logs").error(), "Du lieu kiem toan audit_logs la bat bien, khong the xoa!");
  EXPECT_EQ(value(path(), "SELECT mst_cty || '|' || synced_to_cloud FROM audit_logs"), "|1");
}

TEST_F(SchemaTest, DetailRowsAndJournalLinesGoWithTheirParent) {
  make_database(path(), kLatestSchemaVersion);
  auto conn = connect();
  ASSERT_TRUE(conn.execute(kInvoiceColumns, "HD1", nullptr, nullptr));
  ASSERT_TRUE(conn.execute("INSERT INTO hoa_don_detail (hoa_don_id, detail_json) VALUES (1, '[]')"));
  EXPECT_FALSE(conn.execute("INSERT INTO hoa_don_detail (hoa_don_id) VALUES (99)").ok());
  // By hand: rows for the schema's own cascade, below the voucher writer.
  ASSERT_TRUE(
      conn.execute("INSERT INTO chung_tu (mst_cty, so_ct, ngay_ct, loai_ct) VALUES ('01', 'PC1', "
                   "'2024-01-01', 'PC')"));
  ASSERT_TRUE(conn.execute("INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co) VALUES ('01', 1, '642', '111')"));
  ASSERT_TRUE(conn.execute("DELETE FROM hoa_don"));
  ASSERT_TRUE(conn.execute("DELETE FROM chung_tu"));
  EXPECT_EQ(value(path(), "SELECT (SELECT COUNT(*) FROM hoa_don_detail) + (SELECT COUNT(*) FROM but_toan)"), "0");
}

}  // namespace
}  // namespace sokara::db

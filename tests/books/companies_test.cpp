#include "books/companies.h"

#include <gtest/gtest.h>

#include <set>

#include "books_fixture.h"
#include "local_at_rest/column_cipher.h"
#include "support/invoice_seed.h"
#include "support/temp_dir.h"
#include "support/voucher_seed.h"

namespace sokara::books {
namespace {

class Companies : public testing::BooksTest {
 protected:
  std::string stored_password(const std::string& mst) {
    return value("SELECT mat_khau_ma_hoa FROM cau_hinh_cong_ty WHERE mst = '" + mst + "'");
  }
};

TEST_F(Companies, SavesThePasswordEncryptedAndUpdatesInPlace) {
  EXPECT_EQ(call("luu_cau_hinh", R"({"tenCty":"Công ty A","mst":"0101234567","matKhau":"bí mật","thuMucLuu":"/s"})"),
            R"({"success":true,"data":"1","error":null,"message":"Đã lưu cấu hình cho Công ty A"})");
  const std::string cipher = stored_password("0101234567");
  EXPECT_EQ(cipher.find("bí mật"), std::string::npos);
  EXPECT_EQ(decrypt_string(cipher, state->app_key->value).value(), "bí mật");

  exec("UPDATE cau_hinh_cong_ty SET che_do_ke_toan = 'tt133', active = 0, created_at = '2024-03-05 08:15:30'");
  ok("luu_cau_hinh", R"({"tenCty":"Công ty A mới","mst":"0101234567","matKhau":""})");
  // The same row: id, creation time, regime and folder stay; name, password and active change.
  EXPECT_EQ(rows("SELECT id, ten_cty, thu_muc_luu, active, created_at, che_do_ke_toan FROM cau_hinh_cong_ty"),
            std::vector<std::string>{"1|Công ty A mới|/s|1|2024-03-05 08:15:30|tt133"});
  EXPECT_EQ(decrypt_string(stored_password("0101234567"), state->app_key->value).value(), "");
  // A new code gets its own row, and the answer names it.
  const Json saved = ok("luu_cau_hinh", R"({"tenCty":"B","mst":"0109999999","matKhau":"x"})");
  EXPECT_EQ(saved["data"], value("SELECT id FROM cau_hinh_cong_ty WHERE mst = '0109999999'"));
  // The tax code is stored without the white space around it.
  ok("luu_cau_hinh", R"({"tenCty":"C","mst":" 0108888888 ","matKhau":"x"})");
  EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty WHERE mst = '0108888888'"), "1");
}

TEST_F(Companies, ATaxCodeWithAHiddenCharacterIsRefusedAndMakesNoLookAlike) {
  ok("luu_cau_hinh", R"({"tenCty":"Công ty A","mst":"0101234567","matKhau":"x"})");
  for (const char* hidden : {R"(\u0000)", R"(\u200b)", R"(\u0007)"}) {
    const std::string args = std::string(R"({"tenCty":"Công ty A","mst":"0101234567)") + hidden + R"(","matKhau":"x"})";
    EXPECT_EQ(call("luu_cau_hinh", args)
                  .rfind("rejected: invalid args `mst` for command `luu_cau_hinh`: mã số thuế "
                         "không được chứa ký tự điều khiển hay ký tự ẩn (U+",
                         0),
              0u)
        << hidden;
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty"), "1");
  // Every command that takes a tax code refuses it the same way, under its own key.
  EXPECT_EQ(call("xoa_cau_hinh", R"({"mst":"0101234567\u0000"})")
                .rfind("rejected: invalid args `mst` for command "
                       "`xoa_cau_hinh`: mã số thuế",
                       0),
            0u);
}

TEST_F(Companies, ListsActiveCompaniesByNameOrAllActiveFirst) {
  exec(R"(INSERT INTO cau_hinh_cong_ty (id, ten_cty, mst, mat_khau_ma_hoa, thu_muc_luu, active, created_at) VALUES
          (1, 'b', '02', 'k2', NULL, 1, '2024-03-05 08:15:30'),
          (2, 'A', '01', 'k1', '/x', 0, '2024-03-05T08:15:30.250'),
          (3, 'C', '03', 'k3', NULL, 1, NULL))");
  EXPECT_EQ(
      call("lay_danh_sach_cong_ty", "{}"),
      R"({"success":true,"data":[)"
      R"({"id":3,"ten_cty":"C","mst":"03","mat_khau_ma_hoa":"k3","thu_muc_luu":null,"active":true,"created_at":null,)"
      R"("che_do_ke_toan":"tt200"},)"
      R"({"id":1,"ten_cty":"b","mst":"02","mat_khau_ma_hoa":"k2","thu_muc_luu":null,"active":true,)"
      R"("created_at":"2024-03-05T08:15:30","che_do_ke_toan":"tt200"}],"error":null,"message":null})");
  const Json all = ok("lay_danh_sach_cong_ty", R"({"includeInactive":true})")["data"];
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["ten_cty"], "C");
  EXPECT_EQ(all[1]["ten_cty"], "b");
  EXPECT_EQ(all[2]["ten_cty"], "A");
  EXPECT_EQ(all[2]["active"], false);
  EXPECT_EQ(all[2]["created_at"], "2024-03-05T08:15:30.250");
  // A creation time that is not a date-time fails the list with a Vietnamese text naming the column and the value.
  exec("UPDATE cau_hinh_cong_ty SET created_at = 'hôm qua' WHERE id = 1");
  EXPECT_NE(call("lay_danh_sach_cong_ty", "{}")
                .find("rejected: Dữ liệu đã lưu ở cột created_at không đọc được: cần một thời điểm dạng YYYY-MM-DD "
                      "HH:MM:SS, gặp \"hôm qua\""),
            std::string::npos);
}

// Every company column of every table (the company table's own `mst`, `mst_cty`, and columns ending in "_mst_cty"),
// found from the database itself, so that a table added later is held to the same.
constexpr const char* kCompanyColumns =
    "SELECT m.name, c.name FROM sqlite_master m JOIN pragma_table_info(m.name) c WHERE m.type = 'table'"
    " AND (c.name = 'mst_cty' OR c.name LIKE '%\\_mst\\_cty' ESCAPE '\\'"
    " OR (m.name = 'cau_hinh_cong_ty' AND c.name = 'mst')) ORDER BY m.name, c.name";

// A tax code typed with white space around it is the company of the code without it, through every command that
// writes a company's rows: whichever way it was typed, every row of every table is under the one code. With white
// space inside it, it is refused in Vietnamese and nothing is written.
TEST_F(Companies, ATaxCodeTypedWithWhiteSpaceAroundItIsOneCompany) {
  struct Call {
    std::string command;
    std::string args;  // "{code}" stands for the typed tax code, "{n}" for the call's number
  };
  const std::vector<Call> writes{
      {"luu_cau_hinh", R"({"tenCty":"Công ty A","mst":"{code}","matKhau":"x"})"},
      {"ke_toan_seed_tai_khoan", R"({"mst":"{code}","cheDo":"tt200"})"},
      {"ke_toan_upsert_doi_tuong",
       R"({"params":{"mst_cty":"{code}","ma_dt":"KH{n}","ten":"Bình Minh","mst":"{code}","loai":"KH"}})"},
      {"ke_toan_upsert_vat_tu", R"({"params":{"mst_cty":"{code}","ma_vt":"VT{n}","ten":"Giấy in"}})"},
      {"ke_toan_upsert_tai_khoan", R"({"params":{"mst":"{code}","so_tk":"1388","ten_tk":"Phải thu khác"}})"},
      {"ke_toan_save_chung_tu",
       R"({"params":{"mst_cty":"{code}","so_ct":"PT{n}","ngay_ct":"2025-01-02","loai_ct":"PT",)"
       R"("but_toan":[{"tk_no":"1111","tk_co":"1388","so_tien":1000}]}})"},
      {"ke_toan_khoa_so", R"({"mst":"{code}","ky":"2024-0{n}","khoa":true})"},
  };
  const auto args_of = [](std::string text, const std::string& code, int n) {
    for (std::size_t at; (at = text.find("{code}")) != std::string::npos;) text.replace(at, 6, code);
    for (std::size_t at; (at = text.find("{n}")) != std::string::npos;) text.replace(at, 3, std::to_string(n));
    return text;
  };
  const std::vector<std::string> typed{"0101234567", " 0101234567", "0101234567 ", R"(\u00a00101234567\t)",
                                       R"(\u30000101234567\r\n)"};
  for (std::size_t i = 0; i < typed.size(); ++i) {
    for (const Call& c : writes) {
      const std::string reply = call(c.command, args_of(c.args, typed[i], static_cast<int>(i) + 1));
      EXPECT_EQ(reply.rfind(R"({"success":true)", 0), 0u) << c.command << " " << typed[i] << ": " << reply;
    }
  }
  std::set<std::string> codes;
  for (const std::string& row : rows(kCompanyColumns)) {
    const size_t bar = row.find('|');
    for (const std::string& code : rows("SELECT DISTINCT " + row.substr(bar + 1) + " FROM " + row.substr(0, bar) +
                                        " WHERE " + row.substr(bar + 1) + " <> ''")) {
      codes.insert(row + "=" + code);
    }
  }
  for (const std::string& code : codes) EXPECT_EQ(code.substr(code.find('=') + 1), "0101234567") << code;
  EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty"), "1");
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), std::to_string(typed.size()));
  EXPECT_EQ(rows("SELECT DISTINCT mst FROM doi_tuong"), std::vector<std::string>{"0101234567"});

  // White space inside a code is no code: each command refuses it under its key, and writes nothing.
  const std::string before = value(
      "SELECT (SELECT COUNT(*) FROM cau_hinh_cong_ty) || '/' || (SELECT COUNT(*) FROM"
      " chung_tu) || '/' || (SELECT COUNT(*) FROM doi_tuong)");
  for (const Call& c : writes) {
    const std::string reply = call(c.command, args_of(c.args, "0101 234567", 9));
    EXPECT_NE(reply.find("mã số thuế \"0101 234567\""), std::string::npos) << c.command << ": " << reply;
    EXPECT_NE(reply.find("không hợp lệ: không được có khoảng trắng giữa các ký tự"), std::string::npos) << reply;
  }
  EXPECT_EQ(value("SELECT (SELECT COUNT(*) FROM cau_hinh_cong_ty) || '/' || (SELECT COUNT(*) FROM chung_tu) || '/' ||"
                  " (SELECT COUNT(*) FROM doi_tuong)"),
            before);
}

class DeleteCompany : public Companies {
 protected:
  // A company with a row in each of its tables (two journal lines), and a second company that must stay whole.
  void seed_company(const std::string& mst) {
    // The voucher goes in before the period of its date is locked below.
    testing::seed_voucher(
        *state->db, testing::voucher(mst, "1", "2025-01-01", "PKT",
                                     {testing::journal_line("642", "111", 1), testing::journal_line("642", "111", 2)}));
    testing::InvoiceRow invoice = testing::invoice_with_table_defaults();
    invoice.loai_hd = "1";
    invoice.so_hd = "7";
    invoice.mst_nguoi_ban = "0300";
    invoice.ten_nguoi_ban = "B";
    invoice.mst_cty = mst;
    invoice.detail_json = "{}";
    const int64_t invoice_id = testing::seed_invoice(*state->db, invoice);
    const std::string m = "'" + mst + "'";
    exec("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('X', " + m + ", 'k');" +
         "INSERT INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk) VALUES (" + m + ", '111', 'T');" +
         "INSERT INTO doi_tuong (mst_cty, ma_dt, ten) VALUES (" + m + ", 'KH1', 'A');" +
         "INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten) VALUES (" + m + ", 'VT1', 'A');" +
         "INSERT INTO tai_san_co_dinh (mst_cty, ma_ts, ten) VALUES (" + m + ", 'TS1', 'A');" +
         "INSERT INTO ky_khoa_so (mst_cty, ky) VALUES (" + m + ", '2025');" +
         "INSERT INTO giao_dich_ngan_hang (ngan_hang, so_tai_khoan, chu_tai_khoan, mst_cty) VALUES ('V', '1', 'X', " +
         m + ");" + "INSERT INTO lich_su_tai (mst_cty, loai) VALUES (" + m + ", 'ban_ra');" +
         "INSERT INTO sync_state (mst_cty) VALUES (" + m + ");" +
         "INSERT INTO auto_journal_memory (mst_cty, ten_hang_hoa, tk_no, tk_co) VALUES (" + m +
         ", 'G', '156', '331');" + "INSERT INTO auto_journal_rules (mst_cty, keyword, tk_no) VALUES (" + m +
         ", 'giấy', '6423');" + "INSERT INTO ho_so_thue_dien_tu (mst_cty, ma_ho_so) VALUES (" + m + ", 'HS1');" +
         "INSERT INTO quan_ly_token_hsm (mst_cty, nha_cung_cap) VALUES (" + m + ", 'VNPT');" +
         "INSERT INTO phieu_kho (mst_cty, so_phieu, loai_phieu, hoa_don_id) VALUES (" + m + ", 'PNK-7', 'NHAP', " +
         std::to_string(invoice_id) + ");" +
         "INSERT INTO chi_tiet_phieu_kho (phieu_kho_id, ma_vt) VALUES (last_insert_rowid(), 'VT1');" +
         "INSERT INTO audit_logs (mst_cty, hanh_dong, bang_du_lieu, ban_ghi_id, chu_ky_bao_mat) VALUES (" + m +
         ", 'INSERT', 'hoa_don', '1', 'k');");
  }

  // Every table of the schema with a company column, each with that column (kCompanyColumns).
  std::vector<std::pair<std::string, std::string>> company_columns() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& row : rows(kCompanyColumns)) {
      const size_t bar = row.find('|');
      out.emplace_back(row.substr(0, bar), row.substr(bar + 1));
    }
    return out;
  }

  // "table.column=count" of the company's rows in every such table, and of the rows that hang off its invoices and
  // stock notes.
  std::vector<std::string> counts_of(const std::string& mst) {
    std::vector<std::string> out;
    for (const auto& [table, column] : company_columns()) {
      out.push_back(table + "." + column + "=" +
                    value("SELECT COUNT(*) FROM " + table + " WHERE " + column + " = '" + mst + "'"));
    }
    out.push_back(
        "hoa_don_detail=" +
        value("SELECT COUNT(*) FROM hoa_don_detail WHERE hoa_don_id IN (SELECT id FROM hoa_don WHERE mst_cty = '" +
              mst + "')"));
    out.push_back("chi_tiet_phieu_kho=" + value("SELECT COUNT(*) FROM chi_tiet_phieu_kho WHERE phieu_kho_id IN"
                                                " (SELECT id FROM phieu_kho WHERE mst_cty = '" +
                                                mst + "')"));
    return out;
  }

  // What counts_of gives when every count is `n`.
  std::vector<std::string> all_counts(const std::string& mst, const char* n) {
    std::vector<std::string> out = counts_of(mst);
    for (std::string& line : out) line = line.substr(0, line.find('=') + 1) + n;
    return out;
  }
};

TEST_F(DeleteCompany, DeletesEveryRowOfTheTrimmedCodeAndCountsThem) {
  seed_company("0101234567");
  seed_company("0109999999");
  // The seed reaches every table with a company column: a new one fails here until the deletion covers it too.
  for (const std::string& line : counts_of("0101234567")) EXPECT_NE(line.back(), '0') << line;

  EXPECT_EQ(call("xoa_cau_hinh", R"({"mst":" 0101234567\u00a0"})"),
            R"({"success":true,"data":{"deleted":{"but_toan":2,"cau_hinh":1,"chi_tiet_phieu_kho":1,"chung_tu":1,)"
            R"("danh_muc_tai_khoan":1,"doi_tuong":1,"gdt_session_files":0,"giao_dich_ngan_hang":1,"hoa_don":1,)"
            R"("hoa_don_detail":1,"ky_khoa_so":1,"lich_su_tai":1,"phieu_kho":1,"sync_state":1,"tscd":1,"vat_tu":1},)"
            R"("mst":"0101234567"},"error":null,"message":"Đã xóa công ty và dữ liệu liên quan"})");
  // No row of the company is left but what outlives it: its tax-filing dossiers, posting rules and learned postings,
  // signing tokens, and the audit trail, the record of what was done.
  const std::set<std::string> kept{"audit_logs.mst_cty", "auto_journal_memory.mst_cty", "auto_journal_rules.mst_cty",
                                   "ho_so_thue_dien_tu.mst_cty", "quan_ly_token_hsm.mst_cty"};
  std::vector<std::string> left = counts_of("0101234567");
  std::vector<std::string> none = all_counts("0101234567", "0");
  for (std::string& line : none) {
    if (kept.contains(line.substr(0, line.find('=')))) line.back() = '1';
  }
  EXPECT_EQ(left, none);
  for (const std::string& line : counts_of("0109999999")) EXPECT_NE(line.back(), '0') << line;
  EXPECT_EQ(rows("PRAGMA foreign_key_check"), std::vector<std::string>{});
}

// Two companies whose codes differ by a trailing space, as an earlier build stored what was typed: each is used
// and deleted under its own code, and a delete removes every row of the company named and not one of the other's.
// Once the spaced one is gone, its code typed again is the other's.
TEST_F(DeleteCompany, ACompanyStoredWithASpaceIsUsedAndDeletedUnderItsOwnCodeAlone) {
  const std::string spaced = "0101234567 ";
  seed_company("0101234567");
  seed_company(spaced);
  exec("DELETE FROM ky_khoa_so WHERE mst_cty = '0101234567 '");  // its books stay open
  testing::seed_voucher(*state->db,
                        testing::voucher(spaced, "2", "2025-01-02", "PKT", {testing::journal_line("642", "111", 5)}));
  restart();  // the next run opens what the earlier build left
  const std::vector<std::string> other = counts_of("0101234567");
  const Json range{{"tuNgay", "2025-01-01"}, {"denNgay", "2025-01-31"}};
  const auto vouchers_of = [&](const std::string& mst) {
    Json args = range;
    args["mst"] = mst;
    std::vector<std::string> out;
    for (const Json& v : StoreTest::data("ke_toan_list_chung_tu", args)) out.push_back(v["so_ct"].get<std::string>());
    return out;
  };
  EXPECT_EQ(vouchers_of(spaced), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(vouchers_of("0101234567"), std::vector<std::string>{"1"});
  // Its books take a voucher under its own code.
  EXPECT_EQ(ok("ke_toan_save_chung_tu",
               R"({"params":{"mst_cty":"0101234567 ","so_ct":"3","ngay_ct":"2025-01-03",)"
               R"("loai_ct":"PKT","but_toan":[{"tk_no":"642","tk_co":"111","so_tien":7}]}})")["success"],
            true);
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE mst_cty = '0101234567 '"), "3");
  const std::vector<std::string> spaced_before = counts_of(spaced);

  const Json deleted = ok("xoa_cau_hinh", R"({"mst":"0101234567 "})");
  EXPECT_EQ(deleted["success"], true) << deleted.dump();
  EXPECT_EQ(deleted["data"]["mst"], spaced);
  EXPECT_EQ(deleted["data"]["deleted"]["chung_tu"], 3);
  EXPECT_EQ(deleted["data"]["deleted"]["but_toan"], 4);
  EXPECT_EQ(counts_of("0101234567"), other) << "the other company keeps every row";
  std::vector<std::string> left = counts_of(spaced);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const std::string table = left[i].substr(0, left[i].find('='));
    const bool kept = table.starts_with("audit_logs") || table.starts_with("auto_journal") ||
                      table.starts_with("ho_so_thue_dien_tu") || table.starts_with("quan_ly_token_hsm");
    EXPECT_EQ(left[i], kept ? spaced_before[i] : table + "=0");
  }

  // The spaced code no longer names a company: typed again it is the other company's.
  EXPECT_EQ(vouchers_of(spaced), std::vector<std::string>{"1"});
  EXPECT_EQ(ok("xoa_cau_hinh", R"({"mst":"0101234567 "})")["data"]["mst"], "0101234567");
  EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty"), "0");
  EXPECT_EQ(rows("PRAGMA foreign_key_check"), std::vector<std::string>{});
}

// A company an earlier build stored with a leading space, alone: deleted under its own code; the code without the
// space names no company.
TEST_F(DeleteCompany, ACompanyStoredWithASpaceAloneIsDeletedUnderItsOwnCode) {
  seed_company(" 0101234567");
  restart();
  EXPECT_EQ(call("xoa_cau_hinh", R"({"mst":"0101234567"})"),
            R"({"success":false,"data":null,"error":"Không tìm thấy công ty để xóa","message":null})");
  const Json deleted = ok("xoa_cau_hinh", R"({"mst":" 0101234567"})");
  EXPECT_EQ(deleted["data"]["mst"], " 0101234567");
  EXPECT_EQ(deleted["data"]["deleted"]["cau_hinh"], 1);
  EXPECT_EQ(deleted["data"]["deleted"]["hoa_don"], 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don"), "0");
}

TEST_F(DeleteCompany, AnUnknownOrBlankCodeDeletesNothing) {
  seed_company("0101234567");
  exec("DELETE FROM cau_hinh_cong_ty");
  const std::vector<std::string> before = counts_of("0101234567");
  EXPECT_EQ(call("xoa_cau_hinh", R"({"mst":"0101234567"})"),
            R"({"success":false,"data":null,"error":"Không tìm thấy công ty để xóa","message":null})");
  EXPECT_EQ(counts_of("0101234567"), before);
  EXPECT_EQ(call("xoa_cau_hinh", R"({"mst":" \t"})"),
            R"({"success":false,"data":null,"error":"Thiếu MST","message":null})");
}

TEST_F(DeleteCompany, RemovesTheSessionFileFromItsThreePlacesOnly) {
  ok("luu_cau_hinh", R"({"tenCty":"A","mst":"0101234567-001","matKhau":"x"})");
  const std::string name = "gdt-session-0101234567-001.json";
  for (const auto& dir : {data_dir() / "gdt-sessions", data_dir(), data_dir() / "sidecar"}) {
    testing::put(dir / name, "{}");
  }
  testing::put(data_dir() / "backups" / name, "{}");
  std::filesystem::create_directories(data_dir() / "gdt-sessions" / "gdt-session-0101234567-002.json");
  EXPECT_EQ(ok("xoa_cau_hinh", R"({"mst":"0101234567-001"})")["data"]["deleted"]["gdt_session_files"], 3);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / name));
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "backups" / name));

  // A folder under the file's name is not a file and is left alone.
  ok("luu_cau_hinh", R"({"tenCty":"A","mst":"0101234567-002","matKhau":"x"})");
  EXPECT_EQ(ok("xoa_cau_hinh", R"({"mst":"0101234567-002"})")["data"]["deleted"]["gdt_session_files"], 0);
  EXPECT_TRUE(std::filesystem::is_directory(data_dir() / "gdt-sessions" / "gdt-session-0101234567-002.json"));
}

}  // namespace
}  // namespace sokara::books

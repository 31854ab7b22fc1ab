/*
 * Exports the invoices of one direction and period to a workbook in the user's download folder and
 * reads the file back. The environment is pointed at temporary folders before each test, so that
 * the real home folder is not touched. The tests cover the rows and column widths of the sheet,
 * the choice of the folder, what may be overwritten and which names are refused. The cell contents
 * are read through LibreOffice, so an independent program has to be able to open the file.
 */
#include "oversight/misa_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "oversight_fixture.h"
#include "support/env_guard.h"
#include "support/libreoffice.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::testing {
namespace {

class MisaBridgeTest : public OversightTest {
 protected:
  void SetUp() override {
    OversightTest::SetUp();
    // The export does not create its target folder, so the usual one has to exist before a test
    // runs.
    std::filesystem::create_directories(home_.path() / "Downloads");
  }
  // Always exports March 2024 for the default company; the file name takes the first day of the
  // period without hyphens, 20240301.
  Json run(const std::string& chieu) {
    return data("ke_toan_export_misa_bridge",
                {{"mst", "0101000000"}, {"chieu", chieu}, {"tuNgay", "2024-03-01"}, {"denNgay", "2024-03-31"}});
  }
  TempDir home_;
  TempDir work_;
  EnvGuard profile_{"USERPROFILE", std::nullopt};
  // Takes its value from home_, so it must be declared after it: members are initialised in the
  // order of their declaration.
  EnvGuard home_env_{"HOME", home_.path().string()};
  TempDir config_;
  // The desktop's folder settings are looked up here. While the folder is empty, the export falls
  // back to Downloads under HOME.
  EnvGuard config_env_{"XDG_CONFIG_HOME", config_.path().string()};
};

TEST_F(MisaBridgeTest, OneRowPerInvoiceOfTheDirectionAndPeriod) {
  add(Invoice{.so_hd = "12",
              .ngay_hd = "2024-03-05",
              .mst_nguoi_ban = "0311000000",
              .ten_nguoi_ban = "NCC",
              .tien_truoc_thue = 1000000,
              .tien_thue = 80000,
              .tong_tien = 1080000});
  // Seeded after invoice 12 with the same date, yet expected before it in the sheet: within a day
  // the rows go by number. Invoice 13 falls one day after the period and is left out.
  add(Invoice{.so_hd = "11", .ngay_hd = "2024-03-05", .tong_tien = 5});
  add(Invoice{.so_hd = "13", .ngay_hd = "2024-04-01", .tong_tien = 5});
  exec("UPDATE hoa_don SET thue_suat = '8%' WHERE so_hd = '12'");
  // Puts a text into an amount column. The export is expected to write 0 for it and keep the row,
  // not to fail.
  exec("UPDATE hoa_don SET ten_nguoi_ban = '', tong_tien = 'không rõ' WHERE so_hd = '11'");
  const Json result = run("mua_vao");
  const std::filesystem::path file = home_.path() / "Downloads" / "MISA_Bridge_mua_vao_0101000000_20240301.xlsx";
  EXPECT_EQ(
      result,
      Json({{"file", file.string()}, {"message", "Đã xuất 2 dòng dữ liệu ra file chuẩn MISA SME"}, {"total_rows", 2}}));
  const auto sheets = read_workbook_with_libreoffice(file, work_.path());
  ASSERT_EQ(sheets.size(), 1u);
  const SheetRows& rows = sheets.at("MISA_SME_MUA_HANG");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "Ngày hạch toán (*)");
  EXPECT_EQ(rows[0][14], "Tổng thanh toán");
  // The invoice date fills three columns. The voucher number MH0001 counts the rows of this export
  // and is not taken from the invoice. With no seller name the description ends after its dash.
  EXPECT_EQ(rows[1],
            (std::vector<std::string>{"2024-03-05", "2024-03-05", "MH0001", "11", "C24TAA", "2024-03-05", "0311111111",
                                      "", "HĐ 11 C24TAA - ", "1561", "331", "0", "10%", "0", "0"}));
  EXPECT_EQ(rows[2][2], "MH0002");
  EXPECT_EQ(rows[2][8], "HĐ 12 C24TAA - NCC");
  // LibreOffice gives the cell as displayed, so the separators show that it was written as a
  // number with a thousands format.
  EXPECT_EQ(rows[2][11], "1,000,000");
  EXPECT_EQ(rows[2][12], "8%");

  // Another direction, with no invoice: only the titles, under the sales sheet name.
  EXPECT_EQ(run("ca_hai")["total_rows"], 0);
  // The direction is part of the file name, and a file is written even when no invoice matches.
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "Downloads" / "MISA_Bridge_ca_hai_0101000000_20240301.xlsx"));
}

TEST_F(MisaBridgeTest, ColumnsFitTheirLongestContent) {
  add(Invoice{.so_hd = "7",
              .ngay_hd = "2024-03-05",
              .mst_nguoi_ban = "0311000000",
              .ten_nguoi_ban = "Công ty TNHH Văn phòng phẩm Hồng Hà",
              .tien_truoc_thue = 123456789,
              .tong_tien = 5});
  const auto file = std::filesystem::path(run("mua_vao")["file"].get<std::string>());
  const auto sheet = read_xlsx(file).sheet("MISA_SME_MUA_HANG");
  // Widths count characters, not UTF-8 bytes: the title has 18 characters but more bytes. The
  // longest of title and contents decides, so the title wins over the 10 characters of a date.
  EXPECT_EQ(sheet.widths.at("A"), 18);  // "Ngày hạch toán (*)"
  EXPECT_EQ(sheet.widths.at("H"), 35);  // the seller's name
  // 14 characters of prefix and 35 of the name make 49.
  EXPECT_EQ(sheet.widths.at("I"), 49);  // "HĐ 7 C24TAA - " and the name
  // Measured on the plain digits; the thousands separators of the display would make it 11.
  EXPECT_EQ(sheet.widths.at("L"), 9);   // "123456789"
  EXPECT_EQ(sheet.widths.size(), 15u);
  EXPECT_EQ(sheet.frozen_rows, 0u);
}

TEST_F(MisaBridgeTest, GoesToTheDownloadFolderTheDesktopNames) {
  // The value is quoted and starts with $HOME, so the export has to strip the quotes and expand
  // the variable to arrive at the folder in home_.
  put(config_.path() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Tải xuống\"\n");
  add(Invoice{.so_hd = "12", .ngay_hd = "2024-03-05"});
  // The named folder does not exist yet: refused in words that name it, and nothing goes to ~/Downloads instead.
  EXPECT_EQ(call("ke_toan_export_misa_bridge",
                 {{"mst", "0101000000"}, {"chieu", "mua_vao"}, {"tuNgay", "2024-03-01"}, {"denNgay", "2024-03-31"}}),
            "rejected: " + oversight::misa_folder_missing(home_.path() / "Tải xuống"));
  EXPECT_TRUE(std::filesystem::is_empty(home_.path() / "Downloads"));
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "Tải xuống"));

  // Once the folder exists, the same export succeeds there, so the refusal above was due to the
  // missing folder alone.
  std::filesystem::create_directories(home_.path() / "Tải xuống");
  const std::filesystem::path file = home_.path() / "Tải xuống" / "MISA_Bridge_mua_vao_0101000000_20240301.xlsx";
  EXPECT_EQ(run("mua_vao")["file"], file.string());
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(MisaBridgeTest, AnEarlierExportIsReplacedAndNothingElseAtItsName) {
  add(Invoice{.so_hd = "12", .ngay_hd = "2024-03-05", .tong_tien = 5});
  const std::filesystem::path file = home_.path() / "Downloads" / "MISA_Bridge_mua_vao_0101000000_20240301.xlsx";
  // Returns the raw reply, since data() is meant for exports that succeed.
  const auto rejected = [&] {
    return call("ke_toan_export_misa_bridge",
                {{"mst", "0101000000"}, {"chieu", "mua_vao"}, {"tuNgay", "2024-03-01"}, {"denNgay", "2024-03-31"}});
  };
  // The user's own file that happens to carry the name: kept, and the export says why.
  put(file, "ghi chú của tôi");
  EXPECT_EQ(rejected(), "rejected: Không ghi đè " + file.string() + ": file đang có không phải loại file được xuất");
  EXPECT_EQ(contents(file), "ghi chú của tôi");
  // A link there is never followed.
  std::filesystem::remove(file);
  put(home_.path() / "khac.txt", "giữ nguyên");
  // The target is a file outside the download folder; writing through the link would destroy its
  // text, which is checked below.
  std::filesystem::create_symlink(home_.path() / "khac.txt", file);
  EXPECT_TRUE(rejected().starts_with("rejected: Không ghi vào " + file.string() + ": đây là liên kết"));
  EXPECT_EQ(contents(home_.path() / "khac.txt"), "giữ nguyên");
  // An earlier export of the same period is replaced, as a second export of the month expects.
  std::filesystem::remove(file);
  EXPECT_EQ(run("mua_vao")["total_rows"], 1);
  add(Invoice{.so_hd = "13", .ngay_hd = "2024-03-06", .tong_tien = 5});
  EXPECT_EQ(run("mua_vao")["total_rows"], 2);
  // The title and two rows: the second export rewrote the file and did not append to the first.
  EXPECT_EQ(read_workbook_with_libreoffice(file, work_.path()).at("MISA_SME_MUA_HANG").size(), 3u);
}

TEST_F(MisaBridgeTest, NamePartsThatLeaveTheFolderAreRefused) {
  // Such a name is no tax code, so the reader refuses it before any file name is made of it.
  for (const char* mst : {"../x", "a/b", "a\\b", "a\nb"}) {
    EXPECT_TRUE(call("ke_toan_export_misa_bridge",
                     {{"mst", mst}, {"chieu", "mua_vao"}, {"tuNgay", "2024-03-01"}, {"denNgay", "2024-03-31"}})
                    .starts_with("rejected: invalid args `mst` for command `ke_toan_export_misa_bridge`: mã số thuế"))
        << mst;
  }
  // The length of 3 is needed, as a plain literal would end at the zero byte and pass as "a". The
  // file name builder is called directly here because it has to refuse such a part on its own,
  // whatever the command checked before.
  EXPECT_TRUE(oversight::misa_file_name("mua_vao", std::string("a\0b", 3), "2024").ok() == false);
  // Counts the folder's entries; 0 shows that no refused call left a file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_.path() / "Downloads"),
                          std::filesystem::directory_iterator()),
            0);
}

}  // namespace
}  // namespace sokara::testing

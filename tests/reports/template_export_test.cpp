// export_excel_template: its checks in order, the invoices it reads, the generated file name, and the writes under
// a new name while the target is held open by another program.
#include <gtest/gtest.h>

#include <chrono>

#include "invoices/with_detail.h"
#include "report_store.h"
#include "reports/export_commands.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::reports {
namespace {

using testing::invoice;
using workbook::SaveError;
using workbook::SaveFailure;

class TemplateExportTest : public testing::ReportStore {
 protected:
  // 2025-01-31 14:23:05 local time.
  static std::chrono::system_clock::time_point stamp_time() {
    std::tm t{};
    t.tm_year = 125;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 14;
    t.tm_min = 23;
    t.tm_sec = 5;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
  }

  std::string run(const std::string& loai, const std::filesystem::path& folder, const TemplateExportEnv& env) {
    invoices::TimKiemHoaDon p{"0100109106", "2024-01-01", "2024-03-31", loai, std::nullopt};
    auto reply = export_excel_template(*state->db, p, folder.string(), env);
    return reply ? records::write_api_response_json(*reply) : "rejected: " + reply.error();
  }

  FakeClock clock{stamp_time()};
};

TEST_F(TemplateExportTest, ChecksTheRangeThenTheKindThenTheInvoices) {
  testing::TempDir out;
  const std::string folder = (out.path() / "xuat").string();
  auto args = [&](const std::string& loai, const std::string& tu, const std::string& den) {
    return Json{{"params", params(loai, tu, den)}, {"duongDanThuMuc", folder}};
  };
  EXPECT_EQ(call("export_excel_template", args("ban_ra", "2024-01-01", "2024-04-04")),
            R"({"success":false,"data":null,"error":"Khoảng xuất tối đa 93 ngày (hiện 94 ngày). Hãy chọn theo )"
            R"(tháng/quý rồi xuất lại.","message":null})");
  EXPECT_EQ(call("export_excel_template", args("ca_hai", "2024-01-01", "2024-04-03")),
            R"({"success":false,"data":null,"error":"Loại export không hỗ trợ: ca_hai","message":null})");
  EXPECT_EQ(call("export_excel_template", args("BAN_RA", "2024-13-01", "2024-00-03")),
            R"j({"success":false,"data":null,"error":"Từ ngày không hợp lệ (YYYY-MM-DD)","message":null})j");
  EXPECT_EQ(call("export_excel_template", args("mua_vao", "2024-01-01", "2024-03-31")),
            R"({"success":false,"data":null,"error":"Không có dữ liệu hóa đơn để xuất","message":null})");
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(TemplateExportTest, WritesIntoANewFolderUnderTheKindRangeAndTime) {
  insert(invoice("ban_ra", "2", "2024-02-01"));
  auto bare = invoice("ban_ra", "1", std::nullopt);
  bare.detail_json = "  ";
  insert(bare);
  insert(invoice("mua_vao", "3", "2024-02-01"));
  testing::TempDir out;
  const auto folder = out.path() / "a" / "b";
  const std::string file = (folder / "hoa_don_ban_ra_template_2024-01-01_2024-03-31_20250131_142305.xlsx").string();
  EXPECT_EQ(run("ban_ra", folder, TemplateExportEnv(clock)),
            R"({"success":true,"data":{"file_path":")" + file +
                R"(","sheet_count":0,"invoice_count":2,"line_count":0,"missing_detail_count":2,"warnings":["Còn 2 )"
                R"(hóa đơn chưa có detail_json; dòng hàng lấy theo tổng HĐ (fallback)."]},"error":null,)"
                R"("message":"Đã xuất Excel theo mẫu"})");
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(TemplateExportTest, AHeldTargetIsWrittenAgainUnderTheNextFreeSuffix) {
  insert(invoice("mua_vao", "1", "2024-01-05"));
  testing::TempDir out;
  const auto folder = out.path();
  const std::string base = (folder / "hoa_don_mua_vao_template_2024-01-01_2024-03-31_20250131_142305").string();
  // The first name is open in LibreOffice; a file of the second name exists already and is kept.
  testing::put(folder / ".~lock.hoa_don_mua_vao_template_2024-01-01_2024-03-31_20250131_142305.xlsx#", "lock");
  testing::put(base + ".xlsx", "open in LibreOffice");
  testing::put(base + "_1.xlsx", "an earlier export");
  const std::string reply = run("mua_vao", folder, TemplateExportEnv(clock));
  EXPECT_NE(reply.find(R"("file_path":")" + base + R"(_2.xlsx")"), std::string::npos) << reply;
  EXPECT_EQ(testing::contents(base + ".xlsx"), "open in LibreOffice");
  EXPECT_EQ(testing::contents(base + "_1.xlsx"), "an earlier export");
  EXPECT_TRUE(testing::contents(base + "_2.xlsx").starts_with("PK"));
}

TEST_F(TemplateExportTest, FiveHeldAttemptsRejectTheCallWithTheLastReason) {
  insert(invoice("ban_ra", "1", "2024-01-05"));
  testing::TempDir out;
  std::vector<std::string> tried;
  for (int locked : {1, 4, 5}) {
    tried.clear();
    TemplateExportEnv env(clock);
    env.save = [&](workbook::Workbook& book, bool replace) -> workbook::SaveStatus {
      tried.push_back(book.target().filename().string() + (replace ? " replace" : " keep"));
      if (static_cast<int>(tried.size()) <= locked) {
        return SaveError{SaveFailure::Locked, "File đang được chương trình khác mở: " + book.target().string()};
      }
      return book.save(replace);
    };
    const std::string reply = run("ban_ra", out.path(), env);
    const std::string stem = "hoa_don_ban_ra_template_2024-01-01_2024-03-31_20250131_142305";
    if (locked < 5) {
      EXPECT_NE(reply.find(stem + "_" + std::to_string(locked) + ".xlsx\""), std::string::npos) << reply;
      ASSERT_EQ(tried.size(), static_cast<std::size_t>(locked + 1));
    } else {
      EXPECT_EQ(reply, "rejected: Không ghi được file Excel vì file đang bị khóa. Hãy đóng file Excel đang mở rồi thử "
                       "lại. Chi tiết: File đang được chương trình khác mở: " +
                           (out.path() / (stem + "_4.xlsx")).string());
      EXPECT_EQ(tried, (std::vector<std::string>{stem + ".xlsx replace", stem + "_1.xlsx keep", stem + "_2.xlsx keep",
                                                 stem + "_3.xlsx keep", stem + "_4.xlsx keep"}));
    }
  }
  // Any other failure ends the export at once.
  TemplateExportEnv failing(clock);
  int calls = 0;
  failing.save = [&](workbook::Workbook&, bool) -> workbook::SaveStatus {
    ++calls;
    return Err{"Không ghi được file Excel: đĩa đầy"};
  };
  EXPECT_EQ(run("ban_ra", out.path(), failing), "rejected: Không ghi được file Excel: đĩa đầy");
  EXPECT_EQ(calls, 1);
}

TEST_F(TemplateExportTest, AFolderThatCannotBeMadeRejectsTheCall) {
  insert(invoice("ban_ra", "1", "2024-01-05"));
  testing::TempDir out;
  testing::put(out.path() / "file", "not a folder");
  EXPECT_EQ(run("ban_ra", out.path() / "file" / "sub", TemplateExportEnv(clock)),
            "rejected: Không tạo được thư mục " + (out.path() / "file" / "sub").string() +
                ": Not a directory (os error 20)");
}

TEST_F(TemplateExportTest, InvoicesAreReadOldestFirstInPagesWhateverTheirSize) {
  // Undated first, then by date, number (as text) and id; one direction of one company.
  insert(invoice("ban_ra", "9", "2024-01-05"));
  insert(invoice("ban_ra", "10", "2024-01-05"));
  insert(invoice("ban_ra", "1", "2024-02-01"));
  insert(invoice("ban_ra", "5", std::nullopt));
  insert(invoice("ban_ra", "2", "2024-01-01"));
  insert(invoice("mua_vao", "3", "2024-01-01"));
  auto with_detail = invoice("ban_ra", "4", "2024-03-31");
  with_detail.legacy_detail_json = R"([{"thhdvu":"cũ"}])";
  with_detail.detail_json = R"({"hdhhdvu":[{"ten":"mới"}]})";
  insert(with_detail);
  auto legacy_only = invoice("ban_ra", "6", "2024-03-31");
  legacy_only.legacy_detail_json = R"([{"thhdvu":"cũ"}])";
  insert(legacy_only);
  const invoices::TimKiemHoaDon filter{"0100109106", "2024-01-01", "2024-03-31", "ban_ra", std::nullopt};
  for (int64_t page_rows : {1, 2, 7, 8, 500}) {
    auto rows = invoices::lay_hoa_don_kem_chi_tiet(*state->db, filter, page_rows);
    ASSERT_TRUE(rows.ok()) << rows.error();
    std::string numbers;
    for (const auto& r : *rows) numbers += r.so_hd + " ";
    EXPECT_EQ(numbers, "5 2 10 9 1 4 6 ") << page_rows;
    EXPECT_EQ(rows->at(5).detail_json, R"({"hdhhdvu":[{"ten":"mới"}]})");
    EXPECT_EQ(rows->at(6).detail_json, R"([{"thhdvu":"cũ"}])");
    EXPECT_EQ(rows->at(0).detail_json, std::nullopt);
  }
}

}  // namespace
}  // namespace sokara::reports

// export_excel_template: its checks in order, the invoices it reads, the generated file name, and the writes under
// a new name while the target is held open by another program.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "invoices/with_detail.h"
#include "report_store.h"
#include "reports/export_commands.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::reports {
namespace {

using testing::invoice;

// Runs the template export over invoices put into the store and checks the reply, the file on disk
// and the cells read back from it. Tests of argument checks go through call(), as a client's
// request does; the others go through run(), which takes a TemplateExportEnv, so the clock is
// fixed and the save step can be replaced to record targets or to fail. The fixed clock makes file
// names predictable and makes repeated exports of one kind compete for the same name. The last two
// tests skip the workbook and call the paged invoice readers directly.
class TemplateExportTest : public testing::ReportStore {
 protected:
  // 2025-01-31 14:23:05 local time.
  static std::chrono::system_clock::time_point stamp_time() {
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 mean January 2025.
    std::tm t{};
    t.tm_year = 125;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 14;
    t.tm_min = 23;
    t.tm_sec = 5;
    // Lets mktime work out daylight saving itself. The fields are read as local time, so the stamp
    // 20250131_142305 in the expected names does not depend on the machine's time zone.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
  }

  // Company and range are fixed, and the expected file names below repeat this range. A refusal
  // the command reports itself comes back as JSON with success false; an error result comes back
  // as text after "rejected: ", so a test can tell the two apart.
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
  // The length is the difference between the two dates: 2024-01-01 to 2024-04-04 is 94 days, one
  // above the limit.
  EXPECT_EQ(call("export_excel_template", args("ban_ra", "2024-01-01", "2024-04-04")),
            R"({"success":false,"data":null,"error":"Khoảng xuất tối đa 93 ngày (hiện 94 ngày). Hãy chọn theo )"
            R"(tháng/quý rồi xuất lại.","message":null})");
  // One day less gives exactly 93, which passes the range check and so reaches the check of the
  // kind.
  EXPECT_EQ(call("export_excel_template", args("ca_hai", "2024-01-01", "2024-04-03")),
            R"({"success":false,"data":null,"error":"Loại export không hỗ trợ: ca_hai","message":null})");
  // A day that is no calendar day is refused before the export starts, as every date argument is (an object's keys
  // are read in byte order).
  EXPECT_EQ(call("export_excel_template", args("BAN_RA", "2024-13-01", "2024-00-03")),
            "rejected: invalid args `params` for command `export_excel_template`: Ngày \"2024-00-03\" của trường "
            "`den_ngay` không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD");
  // Range and kind are both valid here and the store is still empty, so this is the last check to
  // refuse.
  EXPECT_EQ(call("export_excel_template", args("mua_vao", "2024-01-01", "2024-03-31")),
            R"({"success":false,"data":null,"error":"Không có dữ liệu hóa đơn để xuất","message":null})");
  // The folder must not be created before the checks have passed.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(TemplateExportTest, WritesIntoTheChosenFolderUnderTheKindRangeAndTime) {
  insert(invoice("ban_ra", "2", "2024-02-01"));
  // No date and a detail of blanks: the invoice is still exported although a date range is given,
  // and blanks count as no detail. With invoice 2, which has no detail either, that makes
  // missing_detail_count 2 and one fallback line for each.
  auto bare = invoice("ban_ra", "1", std::nullopt);
  bare.detail_json = "  ";
  insert(bare);
  // The other direction, inside the range: it must not raise invoice_count above 2.
  insert(invoice("mua_vao", "3", "2024-02-01"));
  testing::TempDir out;
  const auto folder = out.path() / "a" / "b";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "hoa_don_ban_ra_template_2024-01-01_2024-03-31_20250131_142305.xlsx").string();
  EXPECT_EQ(run("ban_ra", folder, TemplateExportEnv(clock)),
            R"({"success":true,"data":{"file_path":")" + file +
                R"(","sheet_count":6,"invoice_count":2,"line_count":2,"missing_detail_count":2,"warnings":["Còn 2 )"
                R"(hóa đơn chưa có detail_json; dòng hàng lấy theo tổng HĐ (fallback).","PL142: không có dòng hàng )"
                R"(thuế suất 8% trong kỳ — sheet chỉ có khung form.","Vatra: 2 dòng hàng trên 5 nhóm thuế suất.",)"
                R"("Vat: 2 dòng tổng hợp (không tách Tổng theo nhóm).","BR: 2 dòng, 26 cột (đã bỏ col_N trống).",)"
                R"("Bangke: 2 dòng theo header Bangke.json.","smartHD: 2 dòng, 27 cột (đã bỏ col_N và cột trống)."]},)"
                R"("error":null,"message":"Đã xuất Excel theo mẫu"})");
  EXPECT_EQ(testing::read_xlsx(file).sheet_names,
            (std::vector<std::string>{"PL142", "Vatra", "Vat", "BR", "Bangke", "smartHD"}));
}

TEST_F(TemplateExportTest, TheListingsNameTheActiveCompanyOrTheFirstInvoicesParty) {
  testing::TempDir out;
  // No active company: a purchase export names the first invoice's buyer (undated invoices come first), or its
  // seller when it has no buyer's name; a sales export names the seller.
  auto first = invoice("mua_vao", "7", std::nullopt);
  // Being undated, invoice 7 is read before invoice 1 despite its higher number, so its buyer is
  // the one named.
  first.ten_nguoi_mua = "Công ty Người Mua Đầu";
  insert(first);
  insert(invoice("mua_vao", "1", "2024-01-02"));
  insert(invoice("ban_ra", "5", "2024-01-02"));
  // Exports one kind into its own folder and returns the company line of its VAT listing. Calls of
  // the same kind share the clock's stamp and so start from the same file name; the hook notes the
  // target of every attempt, and the last one noted is the file that was written.
  auto company_line = [&](const std::string& loai) {
    TemplateExportEnv env(clock);
    std::string path;
    env.save = [&](workbook::Workbook& book, bool replace) {
      path = book.target().string();
      return book.save(replace);
    };
    std::filesystem::create_directories(out.path() / loai);
    run(loai, out.path() / loai, env);
    return testing::read_xlsx(path).sheet(loai == "ban_ra" ? "Vatra" : "Vatvao").text("A5");
  };
  EXPECT_EQ(company_line("mua_vao"), "[02] Người nộp thuế: Công ty Người Mua Đầu");
  EXPECT_EQ(company_line("ban_ra"), "[02] Người nộp thuế: Công ty TNHH Minh Phát");
  // Without a buyer's name on the first invoice, the line falls to that invoice's seller.
  exec("UPDATE hoa_don SET ten_nguoi_mua = NULL WHERE so_hd = '7'");
  EXPECT_EQ(company_line("mua_vao"), "[02] Người nộp thuế: Công ty Cổ phần Hòa Bình");
  // An active company with the exported mst goes before any name taken from the invoices.
  exec(
      "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, active) VALUES "
      "('Công ty đã đăng ký', '0100109106', 'x', 1)");
  EXPECT_EQ(company_line("mua_vao"), "[02] Người nộp thuế: Công ty đã đăng ký");
  // Deactivating the row is enough to bring the invoice's name back; the row itself stays.
  exec("UPDATE cau_hinh_cong_ty SET active = 0");
  EXPECT_EQ(company_line("mua_vao"), "[02] Người nộp thuế: Công ty Cổ phần Hòa Bình");
}

TEST_F(TemplateExportTest, AHandfulOfInvoicesFillTheSheetsOfBothDirections) {
  for (const auto& row : testing::handful_of_invoices()) insert(row);
  testing::TempDir out;
  const std::string sales = run("ban_ra", out.path(), TemplateExportEnv(clock));
  // The part of the name that both directions share. The kind in front of it keeps the two files
  // apart in one folder.
  const std::string stem = "_template_2024-01-01_2024-03-31_20250131_142305.xlsx";
  EXPECT_EQ(sales, R"({"success":true,"data":{"file_path":")" + (out.path() / ("hoa_don_ban_ra" + stem)).string() +
                       R"(","sheet_count":6,"invoice_count":6,"line_count":9,"missing_detail_count":1,"warnings":[)"
                       R"("Còn 1 hóa đơn chưa có detail_json; dòng hàng lấy theo tổng HĐ (fallback).",)"
                       R"("PL142 phần II: 2 mặt hàng 8% (đã gom theo tên).",)"
                       R"("Vatra: 1 dòng có thuế suất không phân loại được (KCT/0/5/8/10) — đã bỏ qua.",)"
                       R"("Vatra: 9 dòng hàng trên 5 nhóm thuế suất.",)"
                       R"("Vat: 1 dòng thuế suất không phân loại được — đã bỏ qua.",)"
                       R"("Vat: 8 dòng tổng hợp (không tách Tổng theo nhóm).",)"
                       R"("BR: 9 dòng, 26 cột (đã bỏ col_N trống).","Bangke: 9 dòng theo header Bangke.json.",)"
                       R"("smartHD: 9 dòng, 29 cột (đã bỏ col_N và cột trống)."]},"error":null,)"
                       R"("message":"Đã xuất Excel theo mẫu"})");
  const auto book = testing::read_xlsx(out.path() / ("hoa_don_ban_ra" + stem));
  ASSERT_EQ(book.sheet_names, (std::vector<std::string>{"PL142", "Vatra", "Vat", "BR", "Bangke", "smartHD"}));
  const auto& pl142 = book.sheet("PL142");
  // The last figure is the tax reduction: 1000000 at 10% less 8% is 2% of it, 20000.
  EXPECT_EQ(pl142.row_texts(14), (std::vector<std::string>{"1", "Giấy A4", "1000000", "10", "8", "20000"}));
  EXPECT_EQ(pl142.text("B15"), "Theo tổng hóa đơn (chưa có chi tiết hàng hóa)");
  const auto& vat = book.sheet("Vat");
  // Joins columns D and M of each row to check the sorting: invoice number, then rate. "20%" is
  // thus invoice 2 at 0%, and "110%" is invoice 1 at 10%. The rows run from KCT through 0, 5 and 8
  // up to 10%.
  std::string order;
  for (std::uint32_t r = 13; r <= 20; ++r)
    order += vat.text("D" + std::to_string(r)) + vat.text("M" + std::to_string(r)) + " ";
  EXPECT_EQ(order, "3KCT 3KCT 20% 25% 18% 68% 110% 510% ");
  // An undated invoice leaves its date cell empty, and a dated one is written day first.
  EXPECT_EQ(vat.text("E13"), "");
  EXPECT_EQ(vat.text("E20"), "05/03/2024");
  EXPECT_EQ(vat.number("I22"), 2511000);
  EXPECT_EQ(vat.number("I23"), 2401000);
  EXPECT_EQ(vat.number("J24"), 155100);  // the 0% line takes no share of its invoice's tax
  const auto& vatra = book.sheet("Vatra");
  EXPECT_EQ(vatra.text("H15"), "Rau");
  EXPECT_EQ(vatra.text("H16"), "Dịch vụ");

  const std::string purchases = run("mua_vao", out.path(), TemplateExportEnv(clock));
  // Looks for the counts alone, and prints the whole reply if they are not there.
  EXPECT_NE(purchases.find(R"("sheet_count":5,"invoice_count":2,"line_count":3,"missing_detail_count":1,)"),
            std::string::npos)
      << purchases;
  const auto bought = testing::read_xlsx(out.path() / ("hoa_don_mua_vao" + stem));
  ASSERT_EQ(bought.sheet_names, (std::vector<std::string>{"PL142", "Vatvao", "Bangke", "MV", "smartBN"}));
  EXPECT_EQ(bought.sheet("PL142").row_texts(8),
            (std::vector<std::string>{"1", "Giấy A4", "2500000", "200000", "", ""}));
  EXPECT_EQ(bought.sheet("Vatvao").text("A5"), "[02] Người nộp thuế: Công ty TNHH Minh Phát");
}

// Every cell of every sheet, row by row: "{row}: {cell} | {cell} ...", numbers as "#{value}", blanks empty.
std::string cell_table(const testing::XlsxBook& book) {
  std::string out;
  for (const std::string& name : book.sheet_names) {
    const testing::XlsxSheet& sheet = book.sheet(name);
    out += "## " + name + "\n";
    // Rows are visited by number because the cells are keyed by reference text, whose order is not
    // sheet order: "A10" sorts before "A2".
    for (std::uint32_t r = 1; r <= sheet.last_row(); ++r) {
      std::vector<std::string> cells;
      std::size_t last = 0;
      for (const auto& [ref, cell] : sheet.cells) {
        // Splits a reference at its first digit: "AB12" is column "AB", row 12.
        const std::size_t digits = ref.find_first_of("0123456789");
        if (std::stoul(ref.substr(digits)) != r) continue;
        std::size_t col = 0;
        // Column letters as base 26 with A as 1, so "AB" is 1 * 26 + 2 = 28.
        for (char c : ref.substr(0, digits)) col = col * 26 + static_cast<std::size_t>(c - 'A' + 1);
        // Cells are placed by column and not appended, so a gap stays as an empty text. With "x"
        // in A1 and 5 in C1 the row becomes "1: x |  | #5 |".
        if (cells.size() < col) cells.resize(col);
        cells[col - 1] = cell.kind == testing::XlsxCell::Kind::Number ? fmt::format("#{}", cell.number) : cell.text;
        last = std::max(last, col);
      }
      // Skips rows without a cell. A row whose cells are all blank is still written, so a change
      // in its width shows up.
      if (last == 0) continue;
      out += std::to_string(r) + ":";
      for (const std::string& c : cells) out += " " + c + " |";
      out += "\n";
    }
  }
  return out;
}

// A file that cannot be opened gives an empty text, so the comparison fails and the actual table
// is written out, just as for a file that differs.
std::string expected_table(const std::string& name) {
  std::ifstream in(std::string(REPORTS_TEST_DIR) + "/expected/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(TemplateExportTest, AWholeWorkbookOfEachDirectionMatchesItsExpectedTable) {
  auto sale = invoice("ban_ra", "1", "2024-02-05", 1200000, 100000);
  // The lines add up to the invoice's totals, 1000000 + 200000 and 80000 + 20000, and carry two
  // rates, so one invoice fills more than one rate group.
  sale.detail_json = testing::detail_of({{"Giấy A4", "8%", 1000000, 80000}, {"Bút bi", "10%", 200000, 20000}});
  sale.hinh_thuc_tt = "Chuyển khoản";
  sale.dia_chi_nguoi_mua = "12 Lê Lợi, Hà Nội";
  sale.ty_gia = 1;
  insert(sale);
  // Covers the fallback line, an empty date and a rate that is no percentage in the same table.
  auto untaxed = invoice("ban_ra", "2", std::nullopt, 300000, 0);
  untaxed.thue_suat = "KCT";
  insert(untaxed);
  auto purchase = invoice("mua_vao", "3", "2024-03-10", 5000000, 500000);
  purchase.detail_json = testing::detail_of({{"Máy in", "10%", 5000000, 500000}});
  purchase.dia_chi_nguoi_ban = "5 Trần Phú, Đà Nẵng";
  purchase.ket_qua_kiem_tra = "Hóa đơn hợp lệ";
  insert(purchase);
  testing::TempDir out;
  for (const std::string loai : {"ban_ra", "mua_vao"}) {
    run(loai, out.path(), TemplateExportEnv(clock));
    const auto path = out.path() / ("hoa_don_" + loai + "_template_2024-01-01_2024-03-31_20250131_142305.xlsx");
    const std::string actual = cell_table(testing::read_xlsx(path));
    const std::string name = "template_" + loai + ".txt";
    if (actual != expected_table(name)) {
      const std::string written = std::string(SOKARA_TEST_BINARY_DIR) + "/actual_" + name;
      // The unnamed stream is closed at the end of this statement, so the file is complete when
      // the failure names it. ADD_FAILURE does not end the test, so the other direction is
      // compared as well.
      std::ofstream(written) << actual;
      ADD_FAILURE() << "the workbook differs from tests/reports/expected/" << name << "; it is in " << written;
    }
  }
}

TEST_F(TemplateExportTest, AHeldTargetIsWrittenAgainUnderTheNextFreeSuffix) {
  insert(invoice("mua_vao", "1", "2024-01-05"));
  testing::TempDir out;
  const auto folder = out.path();
  const std::string base = (folder / "hoa_don_mua_vao_template_2024-01-01_2024-03-31_20250131_142305").string();
  // The first name is open in LibreOffice; a file of the second name exists already and is kept.
  testing::put(folder / ".~lock.hoa_don_mua_vao_template_2024-01-01_2024-03-31_20250131_142305.xlsx#", "lock");
  // Plain texts instead of workbooks, so the checks below would notice either file being
  // overwritten.
  testing::put(base + ".xlsx", "open in LibreOffice");
  testing::put(base + "_1.xlsx", "an earlier export");
  const std::string reply = run("mua_vao", folder, TemplateExportEnv(clock));
  // The first name is held and _1 is taken, so _2 is the first one left.
  EXPECT_NE(reply.find(R"("file_path":")" + base + R"(_2.xlsx")"), std::string::npos) << reply;
  EXPECT_EQ(testing::contents(base + ".xlsx"), "open in LibreOffice");
  EXPECT_EQ(testing::contents(base + "_1.xlsx"), "an earlier export");
  // An xlsx file is a zip archive, which begins with the bytes "PK".
  EXPECT_TRUE(testing::contents(base + "_2.xlsx").starts_with("PK"));
}

TEST_F(TemplateExportTest, FiveHeldAttemptsRejectTheCallWithTheLastReason) {
  insert(invoice("ban_ra", "1", "2024-01-05"));
  testing::TempDir out;
  std::vector<std::string> tried;
  // How many attempts fail before saving works: one, all but the last, and all five.
  for (int locked : {1, 4, 5}) {
    tried.clear();
    TemplateExportEnv env(clock);
    // The return type is spelled out because the two returns, an error and the result of save,
    // have to become one type.
    env.save = [&](workbook::Workbook& book, bool replace) -> Status {
      tried.push_back(book.target().filename().string() + (replace ? " replace" : " keep"));
      // The attempt is recorded before this test, so the size is its number counted from 1. With
      // locked at 1 the first try fails and the second, under _1, really saves.
      if (static_cast<int>(tried.size()) <= locked) {
        return Err::locked("File đang được chương trình khác mở: " + book.target().string());
      }
      return book.save(replace);
    };
    const std::string reply = run("ban_ra", out.path(), env);
    const std::string stem = "hoa_don_ban_ra_template_2024-01-01_2024-03-31_20250131_142305";
    if (locked < 5) {
      // The suffix equals the number of failed attempts, since the first name has none.
      EXPECT_NE(reply.find(stem + "_" + std::to_string(locked) + ".xlsx\""), std::string::npos) << reply;
      ASSERT_EQ(tried.size(), static_cast<std::size_t>(locked + 1));
    } else {
      EXPECT_EQ(reply,
                "rejected: Không ghi được file Excel vì file đang bị khóa. Hãy đóng file Excel đang mở rồi thử "
                "lại. Chi tiết: File đang được chương trình khác mở: " +
                    (out.path() / (stem + "_4.xlsx")).string());
      // The rounds before have left _1 and _4 on disk, yet both names are still handed to save: a
      // taken name is noticed by saving with replace false, not by looking beforehand.
      EXPECT_EQ(tried, (std::vector<std::string>{stem + ".xlsx keep", stem + "_1.xlsx keep", stem + "_2.xlsx keep",
                                                 stem + "_3.xlsx keep", stem + "_4.xlsx keep"}));
    }
  }
  // Any other failure ends the export at once.
  TemplateExportEnv failing(clock);
  int calls = 0;
  // A failure of another kind than locked: no further name is tried, and its message is passed on
  // without the advice to close the file.
  failing.save = [&](workbook::Workbook&, bool) -> Status {
    ++calls;
    return Err::failed("Không ghi được file Excel: đĩa đầy");
  };
  EXPECT_EQ(run("ban_ra", out.path(), failing), "rejected: Không ghi được file Excel: đĩa đầy");
  EXPECT_EQ(calls, 1);
}

TEST_F(TemplateExportTest, AMissingFolderIsMadeWithItsParentsAndOnlyAFolderGivenInFullIsWrittenInto) {
  insert(invoice("ban_ra", "1", "2024-01-05"));
  testing::TempDir out;
  testing::put(out.path() / "file", "not a folder");
  // The refusals below come as a reply with success false, not as a rejected call.
  const auto failure = [](const std::string& text) {
    return R"({"success":false,"data":null,"error":")" + text + R"(","message":null})";
  };
  const auto nested = out.path() / "xuat" / "2024" / "thang1";
  // None of the three folder levels exists yet.
  const Json made = Json::parse(run("ban_ra", nested.string(), TemplateExportEnv(clock)));
  ASSERT_TRUE(made["success"]) << made.dump();
  const std::filesystem::path written = made["data"]["file_path"].get<std::string>();
  EXPECT_EQ(written.parent_path(), nested);
  EXPECT_TRUE(std::filesystem::is_regular_file(written));
  // Into a folder that now exists, again: a second file beside the first, which stays.
  const Json again = Json::parse(run("ban_ra", nested.string(), TemplateExportEnv(clock)));
  ASSERT_TRUE(again["success"]) << again.dump();
  // The clock has not moved, so both exports want the same name and the second has to take
  // another.
  EXPECT_NE(again["data"]["file_path"], made["data"]["file_path"]);
  EXPECT_TRUE(std::filesystem::is_regular_file(written));

  const std::string file = (out.path() / "file").string();
  EXPECT_EQ(run("ban_ra", file, TemplateExportEnv(clock)), failure("Không phải thư mục: " + file));
  // A folder cannot be made below a regular file. The message names the path that was asked for,
  // not the part that is in the way.
  const std::string under_file = (out.path() / "file" / "x").string();
  EXPECT_EQ(run("ban_ra", under_file, TemplateExportEnv(clock)), failure("Không phải thư mục: " + under_file));
  EXPECT_EQ(run("ban_ra", "xuat/thang1", TemplateExportEnv(clock)),
            failure("Đường dẫn lưu file phải là đường dẫn đầy đủ, bắt đầu từ thư mục gốc: xuat/thang1"));
  // The relative path must be refused before anything is created in the working directory.
  EXPECT_FALSE(std::filesystem::exists("xuat"));
}

TEST_F(TemplateExportTest, InvoicesAreReadOldestFirstInPagesWhateverTheirSize) {
  // Undated first, then by date, number (as text) and id; one direction of one company.
  insert(invoice("ban_ra", "9", "2024-01-05"));
  // Same date as invoice 9; as text "10" sorts before "9", which a numeric order would turn round.
  insert(invoice("ban_ra", "10", "2024-01-05"));
  insert(invoice("ban_ra", "1", "2024-02-01"));
  insert(invoice("ban_ra", "5", std::nullopt));
  insert(invoice("ban_ra", "2", "2024-01-01"));
  insert(invoice("mua_vao", "3", "2024-01-01"));
  // Holds both forms of detail, where detail_json must win; invoice 6 below has the legacy one
  // alone and gets that. Both are dated on the last day of the range, which is included.
  auto with_detail = invoice("ban_ra", "4", "2024-03-31");
  with_detail.legacy_detail_json = R"([{"thhdvu":"cũ"}])";
  with_detail.detail_json = R"({"hdhhdvu":[{"ten":"mới"}]})";
  insert(with_detail);
  auto legacy_only = invoice("ban_ra", "6", "2024-03-31");
  legacy_only.legacy_detail_json = R"([{"thhdvu":"cũ"}])";
  insert(legacy_only);
  const invoices::TimKiemHoaDon filter{"0100109106", "2024-01-01", "2024-03-31", "ban_ra", std::nullopt};
  // Page sizes around the seven matching rows: single rows, a last page that is not full, exactly
  // one page, and pages larger than the result.
  for (int64_t page_rows : {1, 2, 7, 8, 500}) {
    std::vector<invoices::HoaDonKemChiTiet> rows;
    ASSERT_OK(invoices::for_each_detail_page(*state->db, filter, page_rows, [&](auto& page) -> Status {
      rows.insert(rows.end(), page.begin(), page.end());
      return {};
    }));
    std::string numbers;
    for (const auto& r : rows) numbers += r.so_hd + " ";
    EXPECT_EQ(numbers, "5 2 10 9 1 4 6 ") << page_rows;
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[5].detail_json, R"({"hdhhdvu":[{"ten":"mới"}]})");
    EXPECT_EQ(rows[6].detail_json, R"([{"thhdvu":"cũ"}])");
    // Invoices with no detail of either form still come through, with an empty optional.
    EXPECT_EQ(rows[0].detail_json, std::nullopt);
    // Read in ranges side by side, the same rows land in the same places.
    for (std::size_t parts : {1, 2, 3, 8}) {
      std::vector<invoices::HoaDonKemChiTiet> placed;
      std::mutex placing;
      ASSERT_OK(invoices::for_each_detail_page_in_parts(
          *state->db, filter, page_rows, parts,
          [&](std::size_t count) -> Status {
            // The count arrives before the pages, so the vector has its full size when they are
            // placed.
            placed.assign(count, {});
            return {};
          },
          [&](std::size_t part, std::size_t first, auto& page) -> Status {
            // Pages of different parts may arrive at the same time, and they share the vector.
            const std::lock_guard lock(placing);
            EXPECT_LT(part, parts);
            // first is the page's position in the whole result, not in its part, so no order
            // between parts is needed. at() throws on a position outside the announced count.
            for (std::size_t i = 0; i < page.size(); ++i) placed.at(first + i) = page[i];
            return {};
          }));
      std::string placed_numbers;
      for (const auto& r : placed) placed_numbers += r.so_hd + " ";
      EXPECT_EQ(placed_numbers, numbers) << page_rows << " " << parts;
      ASSERT_EQ(placed.size(), rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(placed[i].detail_json, rows[i].detail_json);
    }
  }
}

// A commit while the ranges are read side by side makes the read start over, in one state of the store.
TEST_F(TemplateExportTest, InvoicesReadInRangesAreOneStateOfTheStore) {
  for (const char* so_hd : {"1", "2", "3", "4"}) insert(invoice("ban_ra", so_hd, "2024-02-01"));
  const invoices::TimKiemHoaDon filter{"0100109106", "2024-01-01", "2024-03-31", "ban_ra", std::nullopt};
  std::vector<std::size_t> counts;
  std::vector<std::string> placed;
  std::mutex placing;
  bool inserted = false;
  // One row a page makes four pages, so an insert during the first of them lands before the read
  // is complete.
  ASSERT_OK(invoices::for_each_detail_page_in_parts(
      *state->db, filter, 1, 2,
      [&](std::size_t count) -> Status {
        counts.push_back(count);
        // Assigning afresh drops what the abandoned pass had placed, which a resize would keep.
        placed.assign(count, "");
        return {};
      },
      [&](std::size_t, std::size_t first, auto& page) -> Status {
        const std::lock_guard lock(placing);
        // Inserts once; doing so on every page would disturb the repeated read as well. The lock
        // covers the flag too.
        if (!inserted) {
          inserted = true;
          // The date sorts before the four others, so each of them moves one place. Pages from two
          // states put together would repeat or lose a row.
          insert(invoice("ban_ra", "0", "2024-01-15"));
        }
        for (std::size_t i = 0; i < page.size(); ++i) placed.at(first + i) = page[i].so_hd;
        return {};
      }));
  // Two announcements: four rows for the pass that was given up, five for the one that counts.
  EXPECT_EQ(counts, (std::vector<std::size_t>{4, 5}));
  EXPECT_EQ(placed, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

}  // namespace
}  // namespace sokara::reports

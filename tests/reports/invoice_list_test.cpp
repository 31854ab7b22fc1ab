// The invoice-list workbook, read back by the XLSX inspector: its sheets, key and title rows, formats, widths, dates
// and values; and export_excel over it: range checks, counts, and a failed export that keeps the file it would
// have replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <map>

#include "invoice_list_by_writer.h"
#include "report_store.h"
#include "reports/invoice_list_workbook.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::reports {
namespace {

using testing::invoice;
using testing::read_xlsx;

// Builds a VND invoice with the required texts and amounts set; what it leaves alone (addresses,
// buyer, exchange rate, files) shows how unset fields are exported. Tests change single fields on
// the returned value.
invoices::HoaDon hoa_don(const std::string& chieu, const std::string& so_hd, std::optional<std::string> ngay_hd) {
  invoices::HoaDon h;
  // The id is parsed from the number, so so_hd must start with decimal digits here; std::stoll
  // throws on anything else.
  h.id = std::stoll(so_hd);
  h.loai_hd = "Hóa đơn giá trị gia tăng";
  h.chieu = chieu;
  h.ky_hieu_mau = "1";
  h.ky_hieu_hd = "C24TAA";
  h.so_hd = so_hd;
  h.ngay_hd = std::move(ngay_hd);
  h.mst_nguoi_ban = "0100109106";
  // The blanks at both ends are deliberate: they reveal any trimming on the way to the sheet.
  h.ten_nguoi_ban = " Công ty TNHH Minh Phát ";
  // The half makes a rounded or truncated amount visible, and the three amounts agree: 1234567.5 +
  // 98765 = 1333332.5.
  h.tien_truoc_thue = 1234567.5;
  h.thue_suat = "8%";
  h.tien_thue = 98765;
  h.tong_tien = 1333332.5;
  h.dong_tien = "VND";
  h.trang_thai = "Hợp lệ";
  h.mst_cty = "0100109106";
  return h;
}

TEST(InvoiceListWorkbook, OneSheetPerDirectionWithKeysTitlesAndFormats) {
  testing::TempDir dir;
  // This invoice sets the optional fields except the buyer's address and the XML file, so columns
  // M and X are the ones left empty in its expected row.
  auto usd = hoa_don("mua_vao", "7", "2024-03-05");
  usd.dong_tien = "USD";
  usd.ty_gia = 25450.5;
  usd.ma_cqt = "00A1B2C3D4E5F6";
  usd.dia_chi_nguoi_ban = "12 Láng Hạ, Hà Nội";
  usd.mst_nguoi_mua = "0312345675";
  usd.ten_nguoi_mua = "Công ty Cổ phần Hòa Bình";
  usd.hinh_thuc_tt = "TM/CK";
  usd.ma_hd_goc = "C24TAA-5";
  usd.file_pdf = "/hd/7.pdf";
  // The directions alternate, so each sheet has to pick its own invoices and number them itself:
  // sales get 3 and 2, purchases get 7 and 1, both in list order and not sorted by number or date.
  const std::vector<invoices::HoaDon> list = {hoa_don("ban_ra", "3", "2024-03-31"), usd,
                                              hoa_don("ban_ra", "2", std::nullopt),
                                              hoa_don("mua_vao", "1", "1999-12-31")};
  ASSERT_OK(build_invoice_list_workbook(list, dir.path() / "ds.xlsx"));

  const auto book = read_xlsx(dir.path() / "ds.xlsx");
  ASSERT_EQ(book.sheet_names, (std::vector<std::string>{"HOA_DON_BAN_RA", "HOA_DON_MUA_VAO"}));
  const auto& sales = book.sheet("HOA_DON_BAN_RA");
  // Row 1 holds the column keys and row 2 the titles for people, so the data starts in row 3. The
  // keys depend on the direction: HDR_ here, HDM_ on the purchase sheet.
  EXPECT_EQ(sales.row_texts(1),
            (std::vector<std::string>{"HDR_STT",        "HDR_LOAI_HD",         "HDR_KY_HIEU",   "HDR_KY_HIEU_HD",
                                      "HDR_SO_HD",      "HDR_NGAY_HD",         "HDR_MA_CQT",    "HDR_MST_NB",
                                      "HDR_TEN_NB",     "HDR_DIA_CHI_NB",      "HDR_MST_NM",    "HDR_TEN_NM",
                                      "HDR_DIA_CHI_NM", "HDR_TIEN_TRUOC_THUE", "HDR_THUE_SUAT", "HDR_TIEN_THUE",
                                      "HDR_TONG_TIEN",  "HDR_DONG_TIEN",       "HDR_TY_GIA",    "HDR_HINH_THUC_TT",
                                      "HDR_TRANG_THAI", "HDR_MA_HD_GOC",       "HDR_FILE_PDF",  "HDR_FILE_XML"}));
  EXPECT_EQ(sales.row_texts(2),
            (std::vector<std::string>{
                "STT",        "Loại hóa đơn",    "Ký hiệu mẫu",   "Ký hiệu HĐ",     "Số hóa đơn",    "Ngày hóa đơn",
                "Mã CQT",     "MST người bán",   "Tên người bán", "Địa chỉ NB",     "MST người mua", "Tên người mua",
                "Địa chỉ NM", "Tiền trước thuế", "Thuế suất",     "Tiền thuế GTGT", "Tổng tiền TT",  "Đồng tiền",
                "Tỷ giá",     "Hình thức TT",    "Trạng thái",    "Mã HĐ gốc",      "File PDF",      "File XML"}));
  // Samples of both header rows, including the first and the last of the 24 columns (A and X), so
  // a style that stops short of the end is noticed.
  for (const char* ref : {"A1", "X1", "A2", "M2", "X2"}) {
    EXPECT_EQ(sales.cell(ref)->style.describe(), "bold color=FFFFFF fill=1E3A5F border align=center vertical=center")
        << ref;
  }
  EXPECT_EQ(sales.rows.at(1).height, 18);
  EXPECT_EQ(sales.rows.at(2).height, 18);
  // Both header rows stay in view while scrolling, and no column is pinned.
  EXPECT_EQ(sales.frozen_rows, 2u);
  EXPECT_EQ(sales.frozen_cols, 0u);
  // The whole map is compared, so a width set on a column beyond X fails as much as a wrong one.
  const std::map<std::string, double> widths = {{"A", 5},  {"B", 12}, {"C", 14}, {"D", 12}, {"E", 12}, {"F", 13},
                                                {"G", 16}, {"H", 14}, {"I", 30}, {"J", 30}, {"K", 14}, {"L", 30},
                                                {"M", 30}, {"N", 18}, {"O", 10}, {"P", 18}, {"Q", 18}, {"R", 10},
                                                {"S", 12}, {"T", 12}, {"U", 14}, {"V", 16}, {"W", 40}, {"X", 40}};
  EXPECT_EQ(sales.widths, widths);

  // The sales rows in input order, numbered from 1; texts as stored, untrimmed; an undated invoice leaves F empty.
  EXPECT_EQ(sales.row_texts(3), (std::vector<std::string>{"1",
                                                          "Hóa đơn giá trị gia tăng",
                                                          "1",
                                                          "C24TAA",
                                                          "3",
                                                          "45382",
                                                          "",
                                                          "0100109106",
                                                          " Công ty TNHH Minh Phát ",
                                                          "",
                                                          "",
                                                          "",
                                                          "",
                                                          "1234567.5",
                                                          "8%",
                                                          "98765",
                                                          "1333332.5",
                                                          "VND",
                                                          "0",
                                                          "",
                                                          "Hợp lệ",
                                                          "",
                                                          "",
                                                          ""}));
  // Numbering goes on for the undated invoice: it takes row 4 and number 2 like any other.
  EXPECT_EQ(sales.row_texts(4)[0], "2");
  // A missing date means that no cell is written at all, not a blank cell that carries the date
  // format.
  EXPECT_EQ(sales.cell("F4"), nullptr);
  // The date is stored as a day serial (45382 for 31 March 2024), and this format is what makes it
  // read as a date.
  EXPECT_EQ(sales.cell("F3")->style.describe(), "format=dd/mm/yyyy");
  // The format hides decimals on screen but the cell keeps them: N3 still holds 1234567.5.
  for (const char* ref : {"N3", "P3", "Q3"}) EXPECT_EQ(sales.cell(ref)->style.describe(), "align=right format=#,##0");
  // Style 0 is the default one. S3, the exchange rate, belongs here and not with the amounts,
  // since a whole-number format would hide the half in a rate such as 25450.5.
  for (const char* ref : {"A3", "B3", "E3", "S3"}) EXPECT_EQ(sales.cell(ref)->style_index, 0) << ref;
  EXPECT_EQ(sales.text("E3"), "3");  // an invoice number is a text cell
  // Two header rows and two sales invoices; the purchases leave no gaps behind.
  EXPECT_EQ(sales.last_row(), 4u);

  // The purchase sheet numbers again from 1 and carries every optional field.
  const auto& purchases = book.sheet("HOA_DON_MUA_VAO");
  EXPECT_EQ(purchases.text("A1"), "HDM_STT");
  EXPECT_EQ(purchases.row_texts(3), (std::vector<std::string>{"1",
                                                              "Hóa đơn giá trị gia tăng",
                                                              "1",
                                                              "C24TAA",
                                                              "7",
                                                              "45356",
                                                              "00A1B2C3D4E5F6",
                                                              "0100109106",
                                                              " Công ty TNHH Minh Phát ",
                                                              "12 Láng Hạ, Hà Nội",
                                                              "0312345675",
                                                              "Công ty Cổ phần Hòa Bình",
                                                              "",
                                                              "1234567.5",
                                                              "8%",
                                                              "98765",
                                                              "1333332.5",
                                                              "USD",
                                                              "25450.5",
                                                              "TM/CK",
                                                              "Hợp lệ",
                                                              "C24TAA-5",
                                                              "/hd/7.pdf",
                                                              ""}));
  EXPECT_EQ(purchases.number("F4"), 36525);  // 31/12/1999
  // Invoice 1 comes second among the purchases, so its number in column A is 2 although it is the
  // fourth of the list.
  EXPECT_EQ(purchases.number("A4"), 2);
}

// A sheet is made for a direction when the list has an invoice of it, so code that opens a sheet
// by name must expect either one to be absent.
TEST(InvoiceListWorkbook, OnlyTheDirectionsThatHaveInvoices) {
  testing::TempDir dir;
  ASSERT_OK(build_invoice_list_workbook({hoa_don("ban_ra", "1", "2024-01-02")}, dir.path() / "a.xlsx"));
  EXPECT_EQ(read_xlsx(dir.path() / "a.xlsx").sheet_names, std::vector<std::string>{"HOA_DON_BAN_RA"});
  // The type is written out because the same function also takes an InvoiceSource, and a bare pair
  // of braces would not say which is meant.
  ASSERT_OK(build_invoice_list_workbook(std::vector<invoices::HoaDon>{}, dir.path() / "none.xlsx"));
  const auto empty = read_xlsx(dir.path() / "none.xlsx");
  // A workbook needs at least one sheet, so an empty list yields a single empty sheet named Sheet1
  // instead of a failure.
  EXPECT_EQ(empty.sheet_names, std::vector<std::string>{"Sheet1"});
  EXPECT_TRUE(empty.sheet("Sheet1").cells.empty());
}

TEST(InvoiceListWorkbook, AnInvoiceTheFormatCannotHoldFailsTheExportAndKeepsTheFile) {
  testing::TempDir dir;
  const auto target = dir.path() / "ds.xlsx";
  // The file exists beforehand so that the end of the test can tell a failed export that left it
  // alone from one that truncated or removed it.
  testing::put(target, "the previous export");
  // One day before the year 1900. The invoice is the first of its sheet, below the two header
  // rows, so the message has to name F3.
  auto old = hoa_don("ban_ra", "1", "1899-12-31");
  EXPECT_EQ(build_invoice_list_workbook({old}, target).error(),
            "Ô F3 của sheet HOA_DON_BAN_RA: ngày 1899-12-31 nằm ngoài khoảng Excel ghi được (năm 1900 đến 9999)");
  auto wordy = hoa_don("mua_vao", "2", "2024-01-01");
  // 40000 characters exceed the 32767 a cell can hold; the text must be refused, not cut. The XML
  // file is the last column, hence X3.
  wordy.file_xml = std::string(40000, 'x');
  EXPECT_EQ(build_invoice_list_workbook({wordy}, target).error(),
            "Ô X3 của sheet HOA_DON_MUA_VAO: văn bản dài hơn 32.767 ký tự, giới hạn của một ô Excel");
  EXPECT_EQ(testing::contents(target), "the previous export");
  // Counting the entries of the folder shows that neither failure left a partly written file
  // beside the target: the old export is the one entry.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// Each direction is read on a thread of its own, ahead of the writing of its sheet, both at the same time: a failed
// write stops the reading of both long before the end of a long list, and a failed read fails the export and stops
// the other direction's; either way the file that was there stays.
TEST(InvoiceListWorkbook, AFailureOnEitherSideEndsTheReadingAndTheWriting) {
  testing::TempDir dir;
  const auto target = dir.path() / "ds.xlsx";
  testing::put(target, "the previous export");
  // Long enough that stopping early differs clearly from reading to the end, even though the
  // reading runs ahead of the writing.
  constexpr int kInvoices = 8000;
  // Each direction's counter is raised on that direction's reading thread and looked at from the
  // test's thread, so both must be atomic.
  std::atomic<int> sales_read = 0, purchases_read = 0;
  // Makes a source whose sales contain an invalid date at one index and whose purchases fail to
  // read at another. An index of -1 matches no invoice and so switches that fault off.
  const auto long_list = [&](int bad_date_at, int read_fails_at) -> InvoiceSource {
    // The two indexes are captured by copy because they are parameters of the outer lambda and are
    // gone once it returns; the counters live in the test body, so a reference to them holds.
    return [&, bad_date_at, read_fails_at](std::string_view chieu, const InvoiceVisitor& visit) -> Status {
      std::atomic<int>& read = chieu == "ban_ra" ? sales_read : purchases_read;
      for (int i = 0; i < kInvoices; ++i) {
        // The failure comes before the counter is raised, so failing at index 3000 leaves the
        // count at exactly 3000.
        if (chieu == "mua_vao" && i == read_fails_at) return Err::failed("Lỗi đọc CSDL");
        ++read;
        const char* date = chieu == "ban_ra" && i == bad_date_at ? "1899-12-31" : "2024-01-02";
        // A failed visit is how the source learns that its invoices are no longer wanted. Going on
        // in spite of it would read the whole list for nothing and break the bounds checked below.
        if (Status s = visit(hoa_don(std::string(chieu), std::to_string(i + 1), date)); !s) return s;
      }
      return {};
    };
  };
  // Index 10 is the eleventh invoice, and data starts in row 3, so the bad date falls in F13.
  EXPECT_EQ(build_invoice_list_workbook(long_list(10, -1), target).error(),
            "Ô F13 của sheet HOA_DON_BAN_RA: ngày 1899-12-31 nằm ngoài khoảng Excel ghi được (năm 1900 đến 9999)");
  // The bound is loose on purpose: how far the reading gets ahead before the failure reaches it
  // depends on thread timing, so an exact count would fail at random.
  EXPECT_LT(sales_read, kInvoices / 2);
  EXPECT_LT(purchases_read, kInvoices / 2);
  // The counters are shared by both runs, so they start again from zero before the second one.
  sales_read = purchases_read = 0;
  EXPECT_EQ(build_invoice_list_workbook(long_list(-1, 3000), target).error(), "Lỗi đọc CSDL");
  // The purchases were not held back or stopped before their own fault: all 3000 invoices ahead of
  // it were handed over.
  EXPECT_EQ(purchases_read, 3000);
  // The sales may have been stopped at any point or have finished already, so nothing tighter than
  // the full length can be asked for.
  EXPECT_LE(sales_read, kInvoices);
  EXPECT_EQ(testing::contents(target), "the previous export");
}

// The export writes its rows itself, deflated as they come; the workbook must be the one the writer makes when it
// writes the rows: every part byte for byte, and every cell's value, kind and format, the widths, the frozen rows
// and the sheet names as a reader sees them.
TEST(InvoiceListWorkbook, AStreamedExportIsTheWorkbookTheWriterMakes) {
  testing::TempDir dir;
  // The generated list has a purchase at every third index, so 12000 invoices split into 8000
  // sales and 4000 purchases.
  const std::vector<invoices::HoaDon> list = testing::generated_invoice_list(12000);
  ASSERT_OK(build_invoice_list_workbook(list, dir.path() / "streamed.xlsx"));
  ASSERT_OK(testing::write_invoice_list_by_writer(list, dir.path() / "writer.xlsx"));

  const auto expected_parts = testing::xlsx_parts_but_the_time(dir.path() / "writer.xlsx");
  const auto actual_parts = testing::xlsx_parts_but_the_time(dir.path() / "streamed.xlsx");
  // Equal counts, together with finding each expected name below, mean that both files hold the
  // same set of parts.
  ASSERT_EQ(actual_parts.size(), expected_parts.size());
  for (const auto& [name, bytes] : expected_parts) {
    ASSERT_TRUE(actual_parts.count(name)) << name;
    // The bytes are compared inside EXPECT_TRUE so that a mismatch prints the part's name and not
    // two whole sheets. It does not end the test, so the cell comparison below can still show
    // where the difference lies.
    EXPECT_TRUE(actual_parts.at(name) == bytes) << name << " differs";
  }

  const auto expected = read_xlsx(dir.path() / "writer.xlsx");
  const auto actual = read_xlsx(dir.path() / "streamed.xlsx");
  ASSERT_EQ(actual.error, "");
  ASSERT_EQ(actual.sheet_names, (std::vector<std::string>{"HOA_DON_BAN_RA", "HOA_DON_MUA_VAO"}));
  ASSERT_EQ(actual.sheet_names, expected.sheet_names);
  for (const std::string& name : expected.sheet_names) {
    const testing::XlsxSheet& want = expected.sheet(name);
    const testing::XlsxSheet& got = actual.sheet(name);
    // Each sheet ends at its invoice count plus the two header rows: 8002 and 4002.
    EXPECT_EQ(got.last_row(), name == "HOA_DON_BAN_RA" ? 8000u + 2 : 4000u + 2);
    // With equal cell counts, walking one side is enough: an extra cell in the streamed sheet
    // would already have failed here.
    ASSERT_EQ(got.cells.size(), want.cells.size()) << name;
    for (const auto& [ref, cell] : want.cells) {
      const testing::XlsxCell* other = got.cell(ref);
      ASSERT_NE(other, nullptr) << name << "!" << ref;
      ASSERT_EQ(other->kind, cell.kind) << name << "!" << ref;
      ASSERT_EQ(other->text, cell.text) << name << "!" << ref;
      // NaN is unequal even to itself, so a cell whose number is NaN is compared as -1 on both
      // sides; otherwise two identical text cells would be reported as different.
      ASSERT_EQ(std::isnan(other->number) ? -1 : other->number, std::isnan(cell.number) ? -1 : cell.number)
          << name << "!" << ref;
      ASSERT_EQ(other->style, cell.style) << name << "!" << ref;
    }
    EXPECT_EQ(got.widths, want.widths) << name;
    EXPECT_EQ(got.frozen_rows, 2u);
    EXPECT_EQ(got.frozen_rows, want.frozen_rows);
    EXPECT_EQ(got.rows.size(), want.rows.size()) << name;
  }
}

class ExportExcelTest : public testing::ReportStore {};

TEST_F(ExportExcelTest, WritesTheRangeOfBothDirectionsAndCountsThem) {
  testing::TempDir out;
  insert(invoice("ban_ra", "1", "2024-03-01"));
  insert(invoice("ban_ra", "2", "2024-03-31"));
  insert(invoice("ban_ra", "3", std::nullopt));
  insert(invoice("mua_vao", "4", "2024-03-15"));
  insert(invoice("mua_vao", "5", "2024-02-01"));
  insert(invoice("ban_ra", "6", "2024-04-01"));  // outside the range
  const std::string path = (out.path() / "hoa_don.xlsx").string();
  // Invoices 1 and 2, the undated 3, and purchases 4 and 5 make five. The undated one counts
  // although it lies in no range, and the first day of the range is included, as invoice 5 shows.
  EXPECT_EQ(call("export_excel", {{"params", params("ca_hai", "2024-02-01", "2024-03-31")}, {"duongDanLuu", path}}),
            R"({"success":true,"data":")" + path + R"(","error":null,"message":"Đã xuất 5 hóa đơn ra Excel"})");
  const auto book = read_xlsx(path);
  ASSERT_EQ(book.sheet_names, (std::vector<std::string>{"HOA_DON_BAN_RA", "HOA_DON_MUA_VAO"}));
  // Newest first, the undated last.
  const auto& sales = book.sheet("HOA_DON_BAN_RA");
  // The three numbers joined in row order: 2 is dated 31 March, 1 is dated 1 March and 3 has no
  // date, hence "213".
  EXPECT_EQ(sales.text("E3") + sales.text("E4") + sales.text("E5"), "213");
  EXPECT_EQ(book.sheet("HOA_DON_MUA_VAO").text("E3") + book.sheet("HOA_DON_MUA_VAO").text("E4"), "45");

  const std::string one = (out.path() / "ban_ra.xlsx").string();
  // A range of a single day: invoice 1 falls on it and the undated invoice 3 comes along again, so
  // two are counted.
  EXPECT_EQ(call("export_excel", {{"params", params("ban_ra", "2024-03-01", "2024-03-01")}, {"duongDanLuu", one}}),
            R"({"success":true,"data":")" + one + R"(","error":null,"message":"Đã xuất 2 hóa đơn ra Excel"})");
  const std::string none = (out.path() / "none.xlsx").string();
  // Nothing to export is a success with a count of 0, not an error.
  EXPECT_EQ(call("export_excel",
                 {{"params", params("mua_vao", "2023-01-01", "2023-01-31", "0999999999")}, {"duongDanLuu", none}}),
            R"({"success":true,"data":")" + none + R"(","error":null,"message":"Đã xuất 0 hóa đơn ra Excel"})");
}

TEST_F(ExportExcelTest, RefusesABadRangeAndAPlaceItCannotWrite) {
  testing::TempDir out;
  const std::string path = (out.path() / "x.xlsx").string();
  EXPECT_EQ(call("export_excel", {{"params", params("ca_hai", "2024-01-01", "2024-04-04")}, {"duongDanLuu", path}}),
            R"({"success":false,"data":null,"error":"Khoảng xuất tối đa 93 ngày (hiện 94 ngày). Hãy chọn theo )"
            R"(tháng/quý rồi xuất lại.","message":null})");
  // The range is refused before the target is created, so a refusal leaves no empty file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Where export_excel may write: a new name in an existing folder, or a workbook the user chose to replace in the
// save dialog. Everything else is refused before anything is written, and what stood there is left as it was.
TEST_F(ExportExcelTest, WritesOnlyANewNameOrAWorkbookTheUserChoseToReplace) {
  testing::TempDir out;
  insert(invoice("ban_ra", "1", "2024-01-02"));
  const auto dir = out.path();
  testing::put(dir / "notes.txt", "my notes");
  testing::put(dir / "chosen.txt", "chosen but not a workbook");
  // The link and the FIFO below carry the .xlsx ending, so it is what they are, not their names,
  // that gets them refused.
  std::filesystem::create_symlink(dir / "notes.txt", dir / "link.xlsx");
  // Opening a FIFO for writing waits for a reader, so an export that opened this one first and
  // checked later would hang here.
  ASSERT_EQ(::mkfifo((dir / "pipe.xlsx").c_str(), 0600), 0);
  // Records the path as one picked in the save dialog. The refusal of chosen.txt then shows that
  // being picked is not enough: what stands there must also be a file of the exported kind.
  runner->app().save_choices->add(dir / "chosen.txt");
  const auto export_to = [&](const std::string& target) {
    return call("export_excel", {{"params", params("ban_ra", "2024-01-01", "2024-01-31")}, {"duongDanLuu", target}});
  };
  // The text goes into the JSON answer as it is, without escaping, so an expected message must not
  // contain quotes or backslashes.
  const auto failure = [](const std::string& text) {
    return R"({"success":false,"data":null,"error":")" + text + R"(","message":null})";
  };
  struct Case {
    const char* name;
    std::string target;
    std::string error;
  };
  const std::string p = dir.string();
  // Each target breaks one rule. The NUL case gives its length of 10 because a plain literal would
  // end at the NUL and turn into the harmless name "nul". The long name is 252 + 5 = 257 bytes,
  // two over the limit of 255.
  const std::vector<Case> refused = {
      {"ExistingFileNotChosen", p + "/notes.txt",
       "File " + p + "/notes.txt đã có. Hãy chọn lại nơi lưu và xác nhận ghi đè trong hộp thoại, hoặc đặt tên khác."},
      {"ChosenButNotAWorkbook", p + "/chosen.txt",
       "Không ghi đè " + p + "/chosen.txt: file đang có không phải loại file được xuất"},
      {"Link", p + "/link.xlsx",
       "Không ghi vào " + p + "/link.xlsx: đây là liên kết (symlink), không phải file thường"},
      {"Fifo", p + "/pipe.xlsx",
       "Không ghi vào " + p + "/pipe.xlsx: đây không phải file thường (thiết bị, FIFO hoặc socket)"},
      {"Folder", p + "/.", "Đường dẫn lưu file phải kết thúc bằng tên file: " + p + "/."},
      {"Relative", "hoa_don.xlsx", "Đường dẫn lưu file phải là đường dẫn đầy đủ, bắt đầu từ thư mục gốc: hoa_don.xlsx"},
      {"Nul", p + std::string("/nul\0.xlsx", 10), "Đường dẫn lưu file chứa ký tự NUL, không dùng được"},
      {"MissingFolder", p + "/missing/x.xlsx", "Thư mục lưu file không tồn tại: " + p + "/missing"},
      {"NameTooLong", p + "/" + std::string(252, 'a') + ".xlsx",
       "Tên file quá dài (tối đa 255 byte), hãy đặt tên ngắn hơn: " + std::string(252, 'a') + ".xlsx"},
      {"Empty", "", "Chưa chọn nơi lưu file"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(export_to(c.target), failure(c.error)) << c.name;
  }
  // The link points at this file too, so unchanged notes also show that nothing was written
  // through the link.
  EXPECT_EQ(testing::contents(dir / "notes.txt"), "my notes");
  EXPECT_EQ(testing::contents(dir / "chosen.txt"), "chosen but not a workbook");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xlsx"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.xlsx"));
  // The name a C-style open would have used, cutting the path at the NUL.
  EXPECT_FALSE(std::filesystem::exists(dir / "nul"));
  // A relative target would have landed in the working directory of the test run.
  EXPECT_FALSE(std::filesystem::exists("hoa_don.xlsx"));

  // A new name is written and answered as normal; written again, it is replaced only once chosen in the dialog.
  const std::string fresh = p + "/./thang1.xlsx";
  // The answer names the tidied path without the "/./", so a caller must use the returned path and
  // not compare it with the one it sent.
  const std::string written = p + "/thang1.xlsx";
  const std::string ok =
      R"({"success":true,"data":")" + written + R"(","error":null,"message":"Đã xuất 1 hóa đơn ra Excel"})";
  EXPECT_EQ(export_to(fresh), ok);
  // An XLSX file is a ZIP archive, and those begin with the letters PK.
  EXPECT_TRUE(testing::contents(written).starts_with("PK"));
  // Having written the file itself a moment ago gives the export no right to replace it; the
  // choice has to be recorded first.
  EXPECT_EQ(export_to(written),
            failure("File " + written +
                    " đã có. Hãy chọn lại nơi lưu và xác nhận ghi đè trong hộp thoại, hoặc đặt tên khác."));
  runner->app().save_choices->add(written);
  EXPECT_EQ(export_to(written), ok);
}

}  // namespace
}  // namespace sokara::reports

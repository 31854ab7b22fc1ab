// Every report workbook the tests write, read back by LibreOffice in one run: the values it shows must be the ones
// the reports meant.
#include <gtest/gtest.h>

#include "invoice_list_by_writer.h"
#include "report_store.h"
#include "support/libreoffice.h"
#include "support/temp_dir.h"

namespace sokara::reports {
namespace {

using testing::invoice;
using Row = std::vector<std::string>;

// Adds nothing to ReportStore; it only gives this test a suite name of its own. Inside
// sokara::reports, testing:: finds sokara::testing, not GoogleTest's global namespace.
class LibreOfficeReadbackTest : public testing::ReportStore {};

TEST_F(LibreOfficeReadbackTest, ReportWorkbooksShowTheirValues) {
  if (!testing::libreoffice_available()) GTEST_SKIP() << "LibreOffice is missing";
  testing::TempDir out;

  // The invoice list of three sales and two purchase invoices.
  auto usd = invoice("mua_vao", "0005", "2024-03-05", 1200.5, 96.04);
  usd.dong_tien = "USD";
  usd.ty_gia = 25450;
  usd.hinh_thuc_tt = "TM/CK";
  insert(invoice("ban_ra", "1", "2024-03-01", 1000000, 80000));
  insert(invoice("ban_ra", "2", "2024-03-31", 2500000, 250000));
  // An undated invoice is not dropped by the period filter: it counts towards the five in the
  // reply and comes back as sales[4] with an empty date.
  insert(invoice("ban_ra", "3", std::nullopt, 0, 0));
  insert(invoice("mua_vao", "4", "2024-02-29", 3000000, 300000));
  insert(usd);
  const std::string list = (out.path() / "list.xlsx").string();
  // "ca_hai" takes both directions, so one workbook gets a sheet for sales and one for purchases.
  // The last day belongs to the period: invoice "2" is dated 2024-03-31 and must be listed.
  EXPECT_EQ(call("export_excel", {{"params", params("ca_hai", "2024-02-01", "2024-03-31")}, {"duongDanLuu", list}}),
            R"({"success":true,"data":")" + list + R"(","error":null,"message":"Đã xuất 5 hóa đơn ra Excel"})");

  // The template workbooks of both directions over a handful of invoices of another company.
  for (auto row : testing::handful_of_invoices()) {
    // A different owner keeps these rows out of the first company's figures, though both sets hold
    // sales "1", "2" and "3" in overlapping periods. Only the owner changes; seller and buyer stay
    // as invoice() set them.
    row.mst_cty = "0312345675";
    insert(row);
  }
  // The order matters: the checks below take the sales book at index 1 and the purchase book at
  // index 2.
  std::vector<std::filesystem::path> books_written = {list};
  for (const char* loai : {"ban_ra", "mua_vao"}) {
    std::filesystem::create_directory(out.path() / loai);  // the folder the save dialog picked exists
    const Json reply =
        data("export_excel_template", {{"params", params(loai, "2024-01-01", "2024-03-31", "0312345675")},
                                       {"duongDanThuMuc", (out.path() / loai).string()}});
    // The command picks the file name itself, so the path comes from its reply. The stem of that
    // name is later the key into the books read back.
    books_written.push_back(reply["file_path"].get<std::string>());
  }

  auto books = testing::read_workbooks_with_libreoffice(books_written, out.path() / "csv");
  const auto& sales = books["list"]["HOA_DON_BAN_RA"];
  // Two heading rows, keys and then labels, plus three invoices. ASSERT stops here on a short
  // sheet, before the indexing below runs past its end.
  ASSERT_EQ(sales.size(), 5u);
  EXPECT_EQ(sales[0][0], "HDR_STT");
  EXPECT_EQ(sales[0][23], "HDR_FILE_XML");
  EXPECT_EQ(sales[1][0], "STT");
  EXPECT_EQ(sales[1][13], "Tiền trước thuế");
  // The list runs from the newest date to the oldest with undated invoices last, so "2" precedes
  // "1" and "3". The first column numbers the rows of the sheet and is unrelated to the invoice
  // number.
  EXPECT_EQ(sales[2], (Row{"1",
                           "Hóa đơn giá trị gia tăng",
                           "1",
                           "C24TAA",
                           "2",
                           "31/03/2024",
                           "",
                           "0100109106",
                           "Công ty TNHH Minh Phát",
                           "",
                           "0312345675",
                           "Công ty Cổ phần Hòa Bình",
                           "",
                           "2,500,000",
                           "10%",
                           "250,000",
                           "2,750,000",
                           "VND",
                           "0",
                           "",
                           "Hợp lệ",
                           "",
                           "",
                           ""}));
  EXPECT_EQ(sales[3][4], "1");
  EXPECT_EQ(sales[3][5], "01/03/2024");
  EXPECT_EQ(sales[4][4], "3");
  EXPECT_EQ(sales[4][5], "");
  const auto& purchases = books["list"]["HOA_DON_MUA_VAO"];
  ASSERT_EQ(purchases.size(), 4u);
  EXPECT_EQ(purchases[0][0], "HDM_STT");
  // 1200.5, 96.04 and their sum 1296.54 show as whole numbers: 1,201, 96 and 1,297. The 10% is not
  // worked out from the figures, as 96.04 / 1200.5 would give 8%. "0005" and the tax codes keep
  // their leading zeros because they are texts.
  EXPECT_EQ(purchases[2], (Row{"1",
                               "Hóa đơn giá trị gia tăng",
                               "1",
                               "C24TAA",
                               "0005",
                               "05/03/2024",
                               "",
                               "0312345675",
                               "Công ty Cổ phần Hòa Bình",
                               "",
                               "0100109106",
                               "Công ty TNHH Minh Phát",
                               "",
                               "1,201",
                               "10%",
                               "96",
                               "1,297",
                               "USD",
                               "25450",
                               "TM/CK",
                               "Hợp lệ",
                               "",
                               "",
                               ""}));
  EXPECT_EQ(purchases[3][0], "2");
  EXPECT_EQ(purchases[3][5], "29/02/2024");

  const auto& sales_book = books[books_written[1].stem().string()];
  // books[...] yields an empty book for an unknown name, so this size check also catches a
  // workbook that was not read.
  ASSERT_EQ(sales_book.size(), 6u);
  const auto& pl142 = sales_book.at("PL142");
  EXPECT_EQ(pl142[0][0], "PHỤ LỤC GIẢM THUẾ GTGT (PL 142/2024/QH15)");
  // The last column is the tax saved by the lower rate: 1,000,000 x (10% - 8%) = 20,000.
  EXPECT_EQ(pl142[13], (Row{"1", "Giấy A4", "1,000,000", "10", "8", "20,000"}));
  // Invoice "6" has no goods lines, so its total of 500,000 stands under a general name, at the 8%
  // set on the invoice.
  EXPECT_EQ(pl142[14], (Row{"2", "Theo tổng hóa đơn (chưa có chi tiết hàng hóa)", "500,000", "10", "8", "10,000"}));
  const auto& vatra = sales_book.at("Vatra");
  EXPECT_EQ(vatra[3][0], "[01] Kỳ tính thuế: Quý 1 năm 2024");
  EXPECT_EQ(vatra[13][0], "1. Hàng hoá, dịch vụ không chịu thuế GTGT:");
  EXPECT_EQ(vatra[14], (Row{"1", "1", "C24TAA", "3", "", "Công ty Cổ phần Hòa Bình", "0312345675", "Rau", "50,000", "0",
                            "", "Hợp lệ"}));
  // KCT and KKKNT lines share this section: 50,000 + 60,000.
  EXPECT_EQ(vatra[16], (Row{"Tổng", "", "", "", "", "", "", "", "110,000", "0", "", ""}));
  // Sections 0% (18-20), 5% (21-23), 8% (24-27), 10% (28-31); then the totals LibreOffice reads as written.
  EXPECT_EQ(vatra[26][8], "1,500,000");
  // 110,000 + 400,000 + 300,000 + 1,500,000 + 201,000. The 70,000 of invoice "4" is left out
  // because its rate is unreadable, and the USD invoice adds its plain 1,000, not converted.
  EXPECT_EQ(vatra[32],
            (Row{"Tổng doanh thu hàng hoá, dịch vụ bán ra:", "", "", "", "", "", "", "", "2,511,000", "", "", ""}));
  // Taxable revenue: the 2,511,000 less the 110,000 of the first section.
  EXPECT_EQ(vatra[33][8], "2,401,000");
  // 15,000 at 5%, 120,000 at 8% and 20,100 at 10%; the 7,000 of invoice "4" is absent here too.
  EXPECT_EQ(vatra[34][9], "155,100");
  const auto& vat = sales_book.at("Vat");
  EXPECT_EQ(vat[12], (Row{"1", "1", "C24TAA", "3", "", "Công ty Cổ phần Hòa Bình", "0312345675", "Rau", "50,000", "0",
                          "", "Hợp lệ", "KCT"}));
  EXPECT_EQ(vat[19][4], "05/03/2024");
  EXPECT_EQ(vat[19][12], "10%");
  EXPECT_EQ(vat[21][8], "2,511,000");
  EXPECT_EQ(vat[23][9], "155,100");

  // The import layouts: codes and accounts as texts, figures through "#,##0", the 26, 37 and 29 columns.
  const auto& br = sales_book.at("BR");
  // One heading row and nine lines: eight goods lines, including the one with the unreadable rate,
  // and one for invoice "6". Dates ascend here with the undated invoice first, the reverse of the
  // invoice list.
  ASSERT_EQ(br.size(), 10u);
  EXPECT_EQ(br[0].size(), 26u);
  EXPECT_EQ(br[1], (Row{"8",      "HD",   "",    "1",          "C24TAA",
                        "3",      "",     "Rau", "632",        "1561",
                        "",       "5111", "",    "",           "",
                        "",       "Cái",  "1",   "50,000",     "",
                        "50,000", "KCT",  "0",   "0312345675", "Công ty Cổ phần Hòa Bình",
                        ""}));
  const auto& bangke = sales_book.at("Bangke");
  EXPECT_EQ(bangke[0].size(), 37u);
  EXPECT_EQ(bangke[8][3], "05/03/2024");
  // The year is a figure in this layout, so it too gets a thousands separator.
  EXPECT_EQ(bangke[8][5], "2,024");
  EXPECT_EQ(bangke[8][14], "10%");
  EXPECT_EQ(bangke[8][20], "USD");
  EXPECT_EQ(bangke[8][21], "25,000");
  const auto& smart = sales_book.at("smartHD");
  ASSERT_EQ(smart.size(), 10u);
  EXPECT_EQ(smart[0].size(), 29u);
  EXPECT_EQ(smart[0][0], "LCTG");
  EXPECT_EQ(smart[3][0], "HDBR");
  // Amount and tax together: 1,000,000 + 80,000.
  EXPECT_EQ(smart[3][19], "1,080,000");

  const auto& purchase_book = books[books_written[2].stem().string()];
  ASSERT_EQ(purchase_book.size(), 5u);
  const auto& mv = purchase_book.at("MV");
  EXPECT_EQ(mv[1][1], "HDM");
  EXPECT_EQ(mv[1][10], "1331");
  EXPECT_EQ(mv[1][20], "2,000,000");
  EXPECT_EQ(purchase_book.at("smartBN")[1][7], "1561");
  // Both lines of invoice "11" merge into one item once the blanks around the name are ignored:
  // 2,000,000 + 500,000, tax 160,000 + 40,000. MV above keeps them apart.
  EXPECT_EQ(purchase_book.at("PL142")[7], (Row{"1", "Giấy A4", "2,500,000", "200,000", "", ""}));
  const auto& vatvao = purchase_book.at("Vatvao");
  // Invoice "12" counts although it has no goods lines: 2,500,000 + 100,000, and below 200,000 +
  // 10,000 of tax.
  EXPECT_EQ(vatvao[27][8], "2,600,000");
  EXPECT_EQ(vatvao[29][9], "210,000");
}

// The invoice list writes its rows itself: LibreOffice opens a few thousand of them and shows every cell as it shows
// the same list with the rows written by the writer.
TEST(LibreOfficeInvoiceListReadback, StreamedRowsShowAsTheWritersRows) {
  if (!testing::libreoffice_available()) GTEST_SKIP() << "LibreOffice is missing";
  testing::TempDir out;
  const std::vector<invoices::HoaDon> list = testing::generated_invoice_list(3000);
  ASSERT_OK(build_invoice_list_workbook(list, out.path() / "streamed.xlsx"));
  ASSERT_OK(testing::write_invoice_list_by_writer(list, out.path() / "writer.xlsx"));
  auto books = testing::read_workbooks_with_libreoffice({out.path() / "streamed.xlsx", out.path() / "writer.xlsx"},
                                                        out.path() / "csv");
  const auto& streamed = books["streamed"];
  ASSERT_EQ(streamed.size(), 2u);
  // Of the 3000 generated invoices 2000 are sales and 1000 purchases; each sheet adds two heading
  // rows. These sizes keep the final comparison from passing on two empty books.
  EXPECT_EQ(streamed.at("HOA_DON_BAN_RA").size(), 2000u + 2);
  EXPECT_EQ(streamed.at("HOA_DON_MUA_VAO").size(), 1000u + 2);
  EXPECT_EQ(streamed.at("HOA_DON_BAN_RA")[2][0], "1");
  // Compares every sheet, row and cell at once; EXPECT_TRUE keeps a failure from printing
  // thousands of rows.
  EXPECT_TRUE(streamed == books["writer"]);
}

}  // namespace
}  // namespace sokara::reports

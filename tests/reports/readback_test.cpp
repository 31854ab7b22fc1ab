// Every report workbook the tests write, read back by LibreOffice in one run: the values it shows must be the ones
// the reports meant.
#include <gtest/gtest.h>

#include "report_store.h"
#include "support/libreoffice.h"
#include "support/temp_dir.h"

namespace sokara::reports {
namespace {

using testing::invoice;
using Row = std::vector<std::string>;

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
  insert(invoice("ban_ra", "3", std::nullopt, 0, 0));
  insert(invoice("mua_vao", "4", "2024-02-29", 3000000, 300000));
  insert(usd);
  const std::string list = (out.path() / "list.xlsx").string();
  EXPECT_EQ(call("export_excel", {{"params", params("ca_hai", "2024-02-01", "2024-03-31")}, {"duongDanLuu", list}}),
            R"({"success":true,"data":")" + list + R"(","error":null,"message":"Đã xuất 5 hóa đơn ra Excel"})");

  auto books = testing::read_workbooks_with_libreoffice({list}, out.path() / "csv");
  const auto& sales = books["list"]["HOA_DON_BAN_RA"];
  ASSERT_EQ(sales.size(), 5u);
  EXPECT_EQ(sales[0][0], "HDR_STT");
  EXPECT_EQ(sales[0][23], "HDR_FILE_XML");
  EXPECT_EQ(sales[1][0], "STT");
  EXPECT_EQ(sales[1][13], "Tiền trước thuế");
  EXPECT_EQ(sales[2], (Row{"1", "Hóa đơn giá trị gia tăng", "1", "C24TAA", "2", "31/03/2024", "", "0100109106",
                           "Công ty TNHH Minh Phát", "", "0312345675", "Công ty Cổ phần Hòa Bình", "", "2,500,000",
                           "10%", "250,000", "2,750,000", "VND", "0", "", "Hợp lệ", "", "", ""}));
  EXPECT_EQ(sales[3][4], "1");
  EXPECT_EQ(sales[3][5], "01/03/2024");
  EXPECT_EQ(sales[4][4], "3");
  EXPECT_EQ(sales[4][5], "");
  const auto& purchases = books["list"]["HOA_DON_MUA_VAO"];
  ASSERT_EQ(purchases.size(), 4u);
  EXPECT_EQ(purchases[0][0], "HDM_STT");
  EXPECT_EQ(purchases[2], (Row{"1", "Hóa đơn giá trị gia tăng", "1", "C24TAA", "0005", "05/03/2024", "",
                               "0312345675", "Công ty Cổ phần Hòa Bình", "", "0100109106", "Công ty TNHH Minh Phát", "",
                               "1,201", "10%", "96", "1,297", "USD", "25450", "TM/CK", "Hợp lệ", "", "", ""}));
  EXPECT_EQ(purchases[3][0], "2");
  EXPECT_EQ(purchases[3][5], "29/02/2024");
}

}  // namespace
}  // namespace sokara::reports

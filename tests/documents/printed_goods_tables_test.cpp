// Invoices made by LibreOffice (tests/fixtures/documents, made by make_goods_table_invoices.sh): goods tables of 6, 7
// and 10 columns whose headers (up to three lines, "STT" too) and descriptions wrap inside their cells, some cells
// centred in their rows, as Word documents, as spreadsheets and printed to PDF. Each goods line must reach the document
// workbooks with its own name, unit, quantity, price and amount, and every fact must end where the next caption begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "documents/document_workbook.h"
#include "documents/invoice_documents_workbook.h"
#include "documents/text_extraction.h"
#include "documents/vat_invoice.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::documents {
namespace {

using Goods = std::vector<std::string>;  // STT, name, unit, quantity, unit price, amount

struct PrintedInvoice {
  const char* file;
  std::vector<Goods> goods;
};

// The two goods lines of the Word and spreadsheet invoices: six columns, and seven with a specification column whose
// text joins the name.
const std::vector<Goods> kSixColumnGoods = {
    {"1", "Bút bi Xanh", "Cái", "10", "5.000", "50.000"},
    {"2", "Sổ tay bìa da khổ A5 có 200 trang, kẻ ngang, dùng cho văn phòng và học sinh", "Quyển", "4", "62.500",
     "250.000"}};
const std::vector<Goods> kSevenColumnGoods = {
    {"1", "Bút bi Xanh", "Cái", "10", "5.000", "50.000"},
    {"2", "Sổ tay bìa da khổ A5 có 200 trang, kẻ ngang Bìa da bò màu nâu, có dây buộc", "Quyển", "4", "62.500",
     "250.000"}};

// The facts every one of those invoices prints, in the order of recognize_vat_invoice_fields.
const std::vector<std::string> kPrintedFacts = {"1C24TAA",
                                                "00001234",
                                                "05/03/2024",
                                                "00A1B2C3D4E5",
                                                "Công ty TNHH Mẫu Sokara",
                                                "0312345678",
                                                "1 Lê Lợi, Quận 1",
                                                "Công ty Cổ phần Khách Hàng",
                                                "0109876543",
                                                "2 Tràng Tiền, Hà Nội",
                                                "TM/CK",
                                                "300.000",
                                                "10%",
                                                "30.000",
                                                "330.000",
                                                "Theo số tiền trên",
                                                "06/03/2024"};

void PrintTo(const PrintedInvoice& invoice, std::ostream* os) { *os << invoice.file; }

bool is_pdf(const std::string& file) { return file.ends_with(".pdf"); }

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(SOKARA_SOURCE_DIR) / "tests/fixtures/documents" / name;
}

class PrintedGoodsTableTest : public ::testing::TestWithParam<PrintedInvoice> {
 protected:
  testing::TempDir dir_;
};

TEST_P(PrintedGoodsTableTest, GoodsReachBothWorkbooks) {
  const PrintedInvoice& invoice = GetParam();
  const auto pdf = fixture(invoice.file);
  ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
  const std::string extension = pdf.extension().string().substr(1);

  // The recognised lines themselves.
  auto extract = extract_document_text(pdf, extension);
  ASSERT_OK(extract);
  std::vector<Goods> read;
  for (const RecognizedGoodsLine& g : parse_goods_table(extract->text)) {
    read.push_back({g.line_no, g.name, g.unit, g.quantity, g.unit_price, g.amount});
  }
  EXPECT_EQ(read, invoice.goods) << extract->text;

  // The one-document workbook: facts in rows 1 and 2, the goods from row 6.
  const auto one = dir_.path() / "one.xlsx";
  ASSERT_OK(export_document_excel(pdf, extension, one));
  const auto one_book = testing::read_xlsx(one);
  const auto& sheet = one_book.sheet("Hóa đơn");
  std::vector<Goods> in_sheet;
  for (std::uint32_t row = 6; row <= sheet.last_row(); ++row) {
    auto cells = sheet.row_texts(row);
    cells.resize(6);
    in_sheet.push_back(cells);
  }
  EXPECT_EQ(in_sheet, invoice.goods);
  if (!is_pdf(invoice.file)) return;  // the invoice-documents workbook takes PDF and XML invoices only

  // The invoice-documents workbook: one detail row per goods line, the count in the list.
  const auto many = dir_.path() / "many.xlsx";
  auto result = export_invoice_documents_excel({{"doc-1", invoice.file, pdf}}, many);
  ASSERT_OK(result);
  EXPECT_EQ(result->item_count, invoice.goods.size());
  const auto book = testing::read_xlsx(many);
  const auto& detail = book.sheet("Chi tiết hàng hóa");
  std::vector<Goods> in_detail;
  for (std::uint32_t row = 2; row <= detail.last_row(); ++row) {
    const auto cells = detail.row_texts(row);
    in_detail.push_back(Goods(cells.begin() + 3, cells.begin() + 9));
  }
  EXPECT_EQ(in_detail, invoice.goods);
  EXPECT_EQ(book.sheet("Danh sách hóa đơn").text("P2"),
            fact_value(recognize_vat_invoice_fields(extract->text), "Tổng thanh toán"));
}

INSTANTIATE_TEST_SUITE_P(
    Printed, PrintedGoodsTableTest,
    ::testing::Values(
        PrintedInvoice{
            "goods_6_columns.pdf",
            {{"1", "Bút bi Thiên Long TL-027 mực xanh, hộp 20 cây, dùng cho văn phòng", "Hộp", "10", "5.000", "50.000"},
             {"2", "Giấy in A4", "Ram", "3", "85.000", "255.000"}}},
        PrintedInvoice{
            "goods_7_columns.pdf",
            {{"1", "Bút bi Xanh", "Cái", "10", "5.000", "50.000"},
             {"2", "Sổ tay bìa da khổ A5 có dây buộc 200 trang, kẻ ngang", "Quyển", "4", "62.500", "250.000"}}},
        PrintedInvoice{"goods_10_columns.pdf",
                       {{"1", "Máy in laser đen trắng khổ A4 kèm hộp mực", "Chiếc", "2", "3.200.000", "6.400.000"},
                        {"2", "Công lắp đặt", "Lần", "1", "400.000", "400.000"}}},
        PrintedInvoice{"docx_headers_one_line.docx", kSixColumnGoods},
        PrintedInvoice{"docx_headers_one_line.pdf", kSixColumnGoods},
        PrintedInvoice{"docx_headers_wrapped.docx", kSixColumnGoods},
        PrintedInvoice{"docx_headers_wrapped.pdf", kSixColumnGoods},
        PrintedInvoice{"docx_headers_three_lines.docx", kSixColumnGoods},
        PrintedInvoice{"docx_headers_three_lines.pdf", kSixColumnGoods},
        PrintedInvoice{"docx_stt_wrapped_7_columns.docx", kSevenColumnGoods},
        PrintedInvoice{"docx_stt_wrapped_7_columns.pdf", kSevenColumnGoods},
        PrintedInvoice{"xlsx_wrapped_cells.pdf", kSevenColumnGoods}),
    [](const auto& info) {
      std::string name = info.param.file;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

// The Word invoices and what LibreOffice printed of them and of the spreadsheet: each fact ends where the next
// caption of the form begins, the issue date is the invoice's and not the signing date.
class PrintedFactsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PrintedFactsTest, FactsEndAtTheNextCaption) {
  const auto file = fixture(GetParam());
  auto extract = extract_document_text(file, file.extension().string().substr(1));
  ASSERT_OK(extract);
  ASSERT_TRUE(is_vat_invoice_text(extract->text)) << extract->text;
  std::vector<std::string> values;
  for (const InvoiceFact& fact : recognize_vat_invoice_fields(extract->text)) values.push_back(fact.value);
  EXPECT_EQ(values, kPrintedFacts) << extract->text;
}

INSTANTIATE_TEST_SUITE_P(Printed, PrintedFactsTest,
                         ::testing::Values("docx_headers_one_line.docx", "docx_headers_one_line.pdf",
                                           "docx_headers_three_lines.pdf", "docx_stt_wrapped_7_columns.docx",
                                           "docx_stt_wrapped_7_columns.pdf", "xlsx_wrapped_cells.pdf"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace sokara::documents

// Documents made by independent programs: an invoice written as a page by LibreOffice (a PDF with a text layer and
// a goods table), the same page as a scan read by the real pdftoppm and tesseract, and every workbook this module
// writes read back by LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>

#include "assistant/commands.h"
#include "documents/document_fixtures.h"
#include "documents/document_workbook.h"
#include "documents/invoice_documents_workbook.h"
#include "documents/text_extraction.h"
#include "documents/vat_invoice.h"
#include "einvoice_xml/fixture_files.h"
#include "support/child_process.h"
#include "support/command_runner.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::documents {
namespace {

// The figures agree with one another: 10 x 5.000 = 50.000, plus 100.000 gives 150.000, 10% of that
// is 15.000, and the total is 165.000. Seller and buyer share the label "MST (Tax Code)", so only
// their place on the page tells the two numbers apart. The row "1 2 3 4 5 6 = 4 x 5" numbers the
// columns and must not be read as goods. The tests below repeat these strings, so change them
// together.
constexpr const char* kInvoiceHtml = R"(<html><head><meta charset="utf-8"></head><body>
<h2>HÓA ĐƠN GIÁ TRỊ GIA TĂNG</h2>
<p>(VAT INVOICE)</p>
<p>Ngày (Date) 05/03/2024</p>
<table width="100%"><tr><td>Ký hiệu (Serial No.): 1C24TAA</td><td>Số (Invoice No.): 00001234</td></tr></table>
<p>Mã của Cơ quan thuế: 00A1B2C3D4E5</p>
<p>Đơn vị bán hàng (Seller): Công ty TNHH Mẫu Sokara</p>
<p>MST (Tax Code): 0312345678</p>
<p>Địa chỉ (Address): 1 Lê Lợi, Quận 1</p>
<p>Người mua hàng</p>
<p>Tên đơn vị (Co. name): Công ty Cổ phần Khách Hàng</p>
<p>MST (Tax Code): 0109876543</p>
<p>Địa chỉ (Address): 2 Tràng Tiền, Hà Nội</p>
<table width="100%"><tr><td>Hình thức thanh toán (Pay. method): TM/CK</td><td>STK (Account No.): 0071000123456</td></tr></table>
<table border="1" cellpadding="4" cellspacing="0" width="100%">
<tr><td>STT</td><td>Tên hàng hóa, dịch vụ</td><td>ĐVT</td><td>Số lượng</td><td>Đơn giá</td><td>Thành tiền</td></tr>
<tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td><td>6 = 4 x 5</td></tr>
<tr><td>1</td><td>Bút bi Xanh</td><td>Cái</td><td>10</td><td>5.000</td><td>50.000</td></tr>
<tr><td>2</td><td>Phí dịch vụ</td><td></td><td>1</td><td>100.000</td><td>100.000</td></tr>
</table>
<p>Cộng tiền hàng (Sub total): 150.000</p>
<p>Thuế suất GTGT (Tax rate): 10%</p>
<p>Tiền thuế GTGT (VAT amount): 15.000</p>
<p>Tổng cộng tiền thanh toán (Total payment): 165.000</p>
<p>Số tiền viết bằng chữ (Amount in words): Một trăm sáu mươi lăm nghìn đồng</p>
<p>Người mua hàng (Buyer)</p>
<p>Ngày ký: 06/03/2024</p>
</body></html>
)";

// The invoice PDF and its scan are made once and shared by the tests, which only read them;
// whatever a test writes goes to its own work_.
class RealDocumentsTest : public ::testing::Test {
 protected:
  // An early return leaves scan.pdf unwritten, and SetUp turns that into a skip of each test. A
  // failed conversion is also recorded as a failure, so it does not pass for a missing program.
  static void SetUpTestSuite() {
    if (!testing::libreoffice_available() || !testing::program_on_path("pdftoppm")) return;
    dir_ = new testing::TempDir();
    testing::put(dir_->path() / "invoice.html", kInvoiceHtml);
    std::string log;
    if (!testing::libreoffice_convert(dir_->path() / "invoice.html", "pdf:writer_pdf_Export", dir_->path(),
                                      "HTML (StarWriter)", &log)) {
      ADD_FAILURE() << log;
      return;
    }
    // The page as a scanner gives it: an image, no text layer.
    auto pages = testing::render_pdf_pages(invoice_pdf(), 200, dir_->path() / "render");
    if (pages.empty()) return;
    // The top of the page is enough (title, seller) and keeps recognition short.
    pages[0].height = pages[0].height * 2 / 5;
    // Cutting the buffer's tail drops the bottom of the page: a page 2000 rows high keeps its
    // first 800. The buffer has to shrink with the height, at one byte per pixel, or the two would
    // disagree when the image PDF is written.
    pages[0].pixels.resize(static_cast<std::size_t>(pages[0].width) * pages[0].height);
    // Written last, so that the file's presence means every earlier step succeeded; SetUp relies
    // on this. The 200 matches the one used for rendering.
    testing::put(dir_->path() / "scan.pdf", testing::make_image_pdf(pages, 200));
  }
  // Deleting null is harmless when the setup returned before creating the directory. The reset
  // matters if the suite is run again in one process: a setup that returns early would otherwise
  // leave SetUp a dangling pointer.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // dir_ has to be tested first, because scan_pdf() dereferences it.
  void SetUp() override {
    if (!dir_ || !std::filesystem::exists(scan_pdf())) GTEST_SKIP() << "LibreOffice or pdftoppm is missing";
  }
  static std::filesystem::path invoice_pdf() { return dir_->path() / "invoice.pdf"; }
  static std::filesystem::path scan_pdf() { return dir_->path() / "scan.pdf"; }

  // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite, null when the
  // needed programs are missing.
  static testing::TempDir* dir_;
  // GoogleTest builds a new fixture object for each test, so this directory is never shared
  // between them.
  testing::TempDir work_;
};

testing::TempDir* RealDocumentsTest::dir_ = nullptr;

TEST_F(RealDocumentsTest, TextLayerInvoiceIsRecognisedWithItsGoods) {
  auto extract = extract_document_text(invoice_pdf(), "pdf");
  ASSERT_OK(extract);
  // Shows that the text came from the PDF itself and not from recognition of its image.
  EXPECT_EQ(extract->parser, "pdf-textlayer");
  EXPECT_EQ(extract->confidence, 0.9);
  ASSERT_TRUE(is_vat_invoice_text(extract->text)) << extract->text;
  const auto facts = recognize_vat_invoice_fields(extract->text);
  EXPECT_EQ(fact_value(facts, "Mẫu số - Ký hiệu"), "1C24TAA") << extract->text;
  EXPECT_EQ(fact_value(facts, "Số hóa đơn"), "00001234");
  EXPECT_EQ(fact_value(facts, "Ngày hóa đơn"), "05/03/2024");
  EXPECT_EQ(fact_value(facts, "Mã cơ quan thuế"), "00A1B2C3D4E5");
  EXPECT_EQ(fact_value(facts, "Tên người bán"), "Công ty TNHH Mẫu Sokara");
  EXPECT_EQ(fact_value(facts, "MST người bán"), "0312345678");
  EXPECT_EQ(fact_value(facts, "MST người mua"), "0109876543");
  EXPECT_EQ(fact_value(facts, "Hình thức thanh toán"), "TM/CK");
  EXPECT_EQ(fact_value(facts, "Tổng thanh toán"), "165.000");
  EXPECT_EQ(fact_value(facts, "Ngày ký điện tử"), "06/03/2024");
  const auto goods = parse_goods_table(extract->text);
  // An assertion, since the lines below index both rows. Two also means that neither the header
  // nor the row of column numbers was taken for goods.
  ASSERT_EQ(goods.size(), 2u) << extract->text;
  EXPECT_EQ(goods[0].line_no, "1");
  EXPECT_EQ(goods[0].name, "Bút bi Xanh");
  EXPECT_EQ(goods[0].unit, "Cái");
  EXPECT_EQ(goods[0].quantity, "10");
  EXPECT_EQ(goods[0].unit_price, "5.000");
  EXPECT_EQ(goods[0].amount, "50.000");
  EXPECT_EQ(goods[1].name, "Phí dịch vụ");
  // The unit cell is blank on the page; the quantity beside it must not slide into its place.
  EXPECT_EQ(goods[1].unit, "");
  EXPECT_EQ(goods[1].amount, "100.000");
}

TEST_F(RealDocumentsTest, ScannedInvoiceGoesThroughRealOcr) {
  if (!testing::program_on_path("tesseract")) GTEST_SKIP() << "tesseract is missing";
  OcrSettings settings;
  settings.temp_root = work_.path() / "tmp";
  auto extract = extract_document_text(scan_pdf(), "pdf", settings);
  ASSERT_OK(extract);
  EXPECT_TRUE(extract->used_ocr);
  EXPECT_EQ(extract->parser, "pdf-ocr");
  ASSERT_TRUE(is_vat_invoice_text(extract->text)) << extract->text;
  // Only a fact near the top is asked for, as the scan was cut to two fifths of the page.
  EXPECT_EQ(fact_value(recognize_vat_invoice_fields(extract->text), "MST người bán"), "0312345678") << extract->text;
  // is_empty throws on a path that does not exist, so the extraction must create this directory
  // itself and leave it behind with nothing in it.
  EXPECT_TRUE(std::filesystem::is_empty(settings.temp_root));
}

TEST_F(RealDocumentsTest, OcrToolchainStatusCommand) {
  if (!testing::program_on_path("tesseract")) GTEST_SKIP() << "tesseract is missing";
  testing::CommandRunner runner(assistant::commands());
  const Reply reply = runner.call("rag_ocr_toolchain_status");
  ASSERT_TRUE(reply.resolved) << reply.text;
  // The whole reply is compared as text, so key order and spacing count too. Both programs are
  // expected as true: SetUp has made sure of pdftoppm and the check above of tesseract.
  EXPECT_EQ(reply.text, std::string(R"({"success":true,"data":{"hint":")") + kOcrReadyHint +
                            R"(","ocr_ready":true,"pdftoppm":true,"tesseract":true},"error":null,"message":null})");
}

TEST_F(RealDocumentsTest, WorkbooksReadBackByLibreOffice) {
  const auto& d = work_.path();
  // Keys come in differing order and some are absent; the values include a nested array, a
  // boolean, a null and an empty string. The last object gives a row with nothing visible in it.
  testing::put(d / "rows.json", R"([{"b":"x","a":1},{"c":[1,{"k":null}],"a":true},{"a":null,"b":""}])");
  // Covers a comma inside quotes, doubled quotes, mixed line endings and a blank line at the end.
  testing::put(d / "table.csv", "h1,h2,h3\r\nx,\"a,b\",\"say \"\"hi\"\"\"\n\n");
  testing::put(d / "note.docx", testing::make_docx("<w:p><w:r><w:t>**Biên bản** họp</w:t></w:r></w:p>"));
  testing::put(d / "plain-invoice.txt", "HÓA ĐƠN GIÁ TRỊ GIA TĂNG\nSố (Invoice No.): 77\n");
  const auto out = d / "out";
  std::filesystem::create_directories(out);
  ASSERT_OK(export_document_excel(d / "rows.json", "json", out / "json.xlsx"));
  ASSERT_OK(export_document_excel(d / "table.csv", "csv", out / "csv.xlsx"));
  ASSERT_OK(export_document_excel(d / "note.docx", "docx", out / "docx.xlsx"));
  ASSERT_OK(export_document_excel(d / "plain-invoice.txt", "txt", out / "facts.xlsx"));
  ASSERT_OK(export_document_excel(invoice_pdf(), "pdf", out / "goods.xlsx"));

  // Two PDFs of one invoice, an e-invoice XML, a document that is no invoice.
  std::filesystem::copy_file(invoice_pdf(), d / "copy.PDF");
  // Order matters: doc-a comes before its copy, so the copy is the one marked as a duplicate. The
  // upper-case extension of the copy must still count as PDF.
  const std::vector<InvoiceDocumentRef> docs = {
      {"doc-a", "invoice.pdf", invoice_pdf()},
      {"doc-b", "copy.PDF", d / "copy.PDF"},
      {"doc-x", "hd.xml", testing::einvoice_fixture_path("signed_sha256.xml")},
      {"doc-n", "note.docx", d / "note.docx"},
  };
  // The export has to replace a file already at its target, even one that is no workbook.
  testing::put(out / "invoices.xlsx", "an older file");
  auto result = export_invoice_documents_excel(docs, out / "invoices.xlsx");
  ASSERT_OK(result);
  EXPECT_EQ(result->selected_count, 4u);
  // The duplicate counts as exported too, so 3 exported and 1 failed make up the 4 selected.
  EXPECT_EQ(result->exported_invoice_count, 3u);
  EXPECT_EQ(result->failed_count, 1u);
  EXPECT_EQ(result->duplicate_count, 1u);
  EXPECT_EQ(result->item_count, 9u);  // 2 + 2 + 5
  EXPECT_EQ(result->warnings, std::vector<std::string>{"note.docx: chỉ hỗ trợ PDF/XML hóa đơn"});

  // Sheet order and links as written in the file itself.
  const std::string book = testing::xlsx_part(out / "invoices.xlsx", "xl/workbook.xml");
  EXPECT_LT(book.find("Chi tiết hàng hóa"), book.find("Danh sách hóa đơn")) << book;
  const std::string list_xml = testing::xlsx_part(out / "invoices.xlsx", "xl/worksheets/sheet2.xml");
  // Row 1 of the detail sheet is its header, doc-a's two lines take rows 2 and 3 and doc-b's rows
  // 4 and 5, so doc-x starts at A6.
  EXPECT_NE(list_xml.find(R"(location="'Chi tiết hàng hóa'!A2")"), std::string::npos) << list_xml;
  EXPECT_NE(list_xml.find(R"(location="'Chi tiết hàng hóa'!A6")"), std::string::npos) << list_xml;

  std::vector<std::filesystem::path> books;
  for (const char* name : {"json", "csv", "docx", "facts", "goods", "invoices"}) {
    books.push_back(out / (std::string(name) + ".xlsx"));
  }
  auto read = testing::read_workbooks_with_libreoffice(books, d / "csv");
  using Rows = testing::SheetRows;
  // LibreOffice leaves out trailing rows whose cells are all empty.
  EXPECT_EQ(read["json"]["Nội dung"], (Rows{{"a", "b", "c"}, {"1", "x", ""}, {"true", "", R"([1,{"k":null}])"}}));
  EXPECT_EQ(read["csv"]["Nội dung"], (Rows{{"h1", "h2", "h3"}, {"x", "a,b", "say \"hi\""}}));
  // The asterisks around the words in the source paragraph are gone from the cell.
  EXPECT_EQ(read["docx"]["Nội dung"], (Rows{{"Trang", "Nội dung"}, {"1", "Biên bản họp"}}));
  const Rows& facts = read["facts"]["Thông tin hóa đơn"];
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(facts[0][1], "Số hóa đơn");
  EXPECT_EQ(facts[1][1], "77");
  const Rows& goods = read["goods"]["Hóa đơn"];
  // One sheet holds both parts: fact labels and values in the first two rows, the goods header in
  // the fifth and the two goods lines after it.
  ASSERT_EQ(goods.size(), 7u);
  EXPECT_EQ(goods[1][5], "0312345678");
  // Six headings, then empty cells up to the full width of the sheet.
  EXPECT_EQ(goods[4], (std::vector<std::string>{"STT", "Tên hàng hóa, dịch vụ", "ĐVT", "Số lượng", "Đơn giá",
                                                "Thành tiền", "", "", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(goods[5][1], "Bút bi Xanh");
  EXPECT_EQ(goods[6][5], "100.000");

  const Rows& list = read["invoices"]["Danh sách hóa đơn"];
  // A header and three invoices; the rejected note.docx gets no row.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0][0], "STT");
  EXPECT_EQ(list[0][21], "Chi tiết");
  EXPECT_EQ(list[1][1], "doc-a");
  EXPECT_EQ(list[1][4], "1C24TAA");
  // Column 18 names the earlier document that a row repeats: empty for doc-a, "doc-a" for its copy
  // below.
  EXPECT_EQ(list[1][18], "");
  EXPECT_EQ(list[1][19], "PDF heuristic - không có XMLDSig");
  EXPECT_EQ(list[1][21], "Xem chi tiết");
  EXPECT_EQ(list[2][3], "copy.PDF");
  EXPECT_EQ(list[2][18], "doc-a");
  EXPECT_EQ(list[3][4], "1 - C25TAA");
  EXPECT_EQ(list[3][17], "5");
  EXPECT_TRUE(list[3][19].starts_with("seller: ")) << list[3][19];
  const Rows& detail = read["invoices"]["Chi tiết hàng hóa"];
  // A header and the nine goods lines counted above, the duplicate's included.
  ASSERT_EQ(detail.size(), 10u);
  EXPECT_EQ(detail[0][0], "Invoice ID");
  // The page prints no currency: its column stays empty rather than guessed.
  EXPECT_EQ(detail[1], (std::vector<std::string>{"doc-a", "doc-a", "00001234", "1", "Bút bi Xanh", "Cái", "10", "5.000",
                                                 "50.000", "invoice.pdf", ""}));
  // Index 9 is the last of the XML invoice's five lines; unlike the PDF rows, it has a currency.
  EXPECT_EQ(detail[9][10], "VND");
  EXPECT_EQ(detail[9][9], "hd.xml");
}

}  // namespace
}  // namespace sokara::documents

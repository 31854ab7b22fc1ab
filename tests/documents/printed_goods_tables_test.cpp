// Invoices made by LibreOffice (tests/fixtures/documents, made by make_goods_table_invoices.sh): goods tables of 6, 7
// and 10 columns whose headers (up to three lines, "STT" too, and "STT" broken into "ST" over "T") and descriptions
// wrap inside their cells, some cells centred in their rows, a tight table with its sub-total as a row, as Word
// documents, as spreadsheets and printed to PDF. Each goods line must reach the document workbooks with its own name,
// unit, quantity, price and amount, and every fact must end where the next caption begins: as `pdftotext -layout`
// shows the printed page.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "documents/document_workbook.h"
#include "documents/invoice_documents_workbook.h"
#include "documents/text_extraction.h"
#include "documents/vat_invoice.h"
#include "support/child_process.h"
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

// The sub-total printed as the table's last row ("Cộng tiền hàng" over five columns, 305.000) ends the goods; the
// seven-column table whose "STT" breaks into "ST" over "T" has a third line.
const std::vector<Goods> kSubtotalRowGoods = {
    {"1", "Bút bi Thiên Long TL-027 mực xanh, hộp 20 cây, dùng cho văn phòng", "Hộp", "10", "5.000", "50.000"},
    {"2", "Giấy in A4", "Ram", "3", "85.000", "255.000"}};
const std::vector<Goods> kSttSplitGoods = {
    {"1", "Bút bi Xanh", "Cái", "10", "5.000", "50.000"},
    {"2", "Sổ tay bìa da khổ A5 có 200 trang, kẻ ngang Bìa da bò màu nâu, có dây buộc", "Quyển", "4", "62.500",
     "250.000"},
    {"3", "Giấy in A4 80 gsm", "Ram", "3", "85.000", "255.000"}};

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
        PrintedInvoice{"xlsx_wrapped_cells.pdf", kSevenColumnGoods},
        PrintedInvoice{"docx_subtotal_row.docx", kSubtotalRowGoods},
        PrintedInvoice{"docx_subtotal_row.pdf", kSubtotalRowGoods},
        PrintedInvoice{"docx_stt_split_7_columns.docx", kSttSplitGoods},
        PrintedInvoice{"docx_stt_split_7_columns.pdf", kSttSplitGoods}),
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

// What `pdftotext -layout` shows of a printed invoice, read apart from the code under test: its lines, each split into
// fields where two blanks or more stand between words.
class PdftotextPage {
 public:
  explicit PdftotextPage(const std::filesystem::path& pdf) {
    const testing::ProcessOutput run = testing::run_process({"pdftotext", "-layout", pdf.string(), "-"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
  }

  static std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::size_t blanks = 0;
    for (char c : line + "  ") {
      if (c == ' ') {
        ++blanks;
        continue;
      }
      if (blanks >= 2 && !field.empty()) {
        out.push_back(field);
        field.clear();
      } else if (blanks == 1 && !field.empty()) {
        field += ' ';
      }
      blanks = 0;
      field += c;
    }
    if (!field.empty()) out.push_back(field);
    return out;
  }

  // The field that follows the `occurrence`-th (from 0) caption on its line, up to the next gap of two blanks.
  std::string after_caption(const std::string& caption, int occurrence = 0) const {
    for (const std::string& line : lines_) {
      const std::size_t at = line.find(caption);
      if (at == std::string::npos || occurrence-- > 0) continue;
      const std::vector<std::string> rest = fields(line.substr(at + caption.size()));
      return rest.empty() ? std::string() : rest.front();
    }
    return {};
  }

  // The lines of the goods table: after the header's "Thành tiền" down to the sub-total caption below the table.
  std::vector<std::string> table_lines() const {
    std::vector<std::string> out;
    bool in_table = false;
    for (const std::string& line : lines_) {
      if (line.find("(Sub total)") != std::string::npos) break;
      if (in_table) out.push_back(line);
      in_table = in_table || line.find("Thành tiền") != std::string::npos;
    }
    return out;
  }

 private:
  std::vector<std::string> lines_;
};

bool is_figure(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Each invoice read as printed: its goods lines are the table rows whose first word numbers them and whose last
// field is an amount, in that order, each with its unit, quantity and unit price among the words of its line and
// every word of its name printed in the table; a row that names a total (its first word no number) is none of them.
// Its facts are the fields printed after their captions. The Word documents are held against their own print.
struct Printed {
  const char* read;
  const char* print;
};
void PrintTo(const Printed& p, std::ostream* os) { *os << p.read; }

class AsPdftotextShowsThem : public ::testing::TestWithParam<Printed> {};

TEST_P(AsPdftotextShowsThem, GoodsLinesAndFacts) {
  ASSERT_TRUE(testing::program_on_path("pdftotext")) << "pdftotext (poppler-utils) is not installed";
  const auto file = fixture(GetParam().read);
  const PdftotextPage page(fixture(GetParam().print));
  auto extract = extract_document_text(file, file.extension().string().substr(1));
  ASSERT_OK(extract);
  const std::vector<RecognizedGoodsLine> goods = parse_goods_table(extract->text);

  std::vector<std::string> rows;        // line number and amount of each printed goods row
  std::vector<std::string> total_rows;  // the rows inside the table that name a total
  std::multiset<std::string> table_words;
  std::map<std::string, std::vector<std::string>> row_words;
  for (const std::string& line : page.table_lines()) {
    for (const std::string& w : words(line)) table_words.insert(w);
    const std::vector<std::string> f = PdftotextPage::fields(line);
    if (f.empty() || !is_figure(f.back())) continue;
    const std::string first = words(line).front();
    if (std::all_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      rows.push_back(first + " " + f.back());
      row_words[first] = words(line);
    } else {
      total_rows.push_back(line);
    }
  }
  std::vector<std::string> read;
  for (const RecognizedGoodsLine& g : goods) {
    read.push_back(g.line_no + " " + g.amount);
    const std::vector<std::string>& row = row_words[g.line_no];
    auto at = row.begin();
    for (const std::string& value : {g.unit, g.quantity, g.unit_price}) {
      const std::vector<std::string> value_words = words(value);
      at = std::search(at, row.end(), value_words.begin(), value_words.end());
      EXPECT_NE(at, row.end()) << g.line_no << ": " << value << " is not printed on its row, in this order";
    }
    std::multiset<std::string> left = table_words;
    for (const std::string& w : words(g.name)) {
      auto found = left.find(w);
      EXPECT_NE(found, left.end()) << g.line_no << ": \"" << w << "\" of " << g.name << " is not printed in the table";
      if (found != left.end()) left.erase(found);
    }
  }
  EXPECT_EQ(read, rows) << extract->text;
  for (const std::string& total : total_rows) {
    const std::string caption = PdftotextPage::fields(total).front();
    for (const RecognizedGoodsLine& g : goods) EXPECT_EQ(g.name.find(caption), std::string::npos) << g.name;
  }

  const std::vector<InvoiceFact> facts = recognize_vat_invoice_fields(extract->text);
  const std::vector<std::pair<std::string, std::string>> printed = {
      {"Mẫu số - Ký hiệu", page.after_caption("(Serial No.):")},
      {"Số hóa đơn", page.after_caption("(Invoice No.):")},
      {"Tên người bán", page.after_caption("(Seller):")},
      {"MST người bán", page.after_caption("(Tax Code):")},
      {"Tên người mua", page.after_caption("(Co. name):")},
      {"MST người mua", page.after_caption("(Tax Code):", 1)},
      {"Hình thức thanh toán", page.after_caption("(Pay. method):")},
      {"Cộng tiền hàng", page.after_caption("(Sub total):")},
      {"Tổng thanh toán", page.after_caption("(Total payment):")},
  };
  for (const auto& [label, value] : printed) {
    EXPECT_FALSE(value.empty()) << label;
    EXPECT_EQ(fact_value(facts, label), value) << label << "\n" << extract->text;
  }
}

INSTANTIATE_TEST_SUITE_P(Printed, AsPdftotextShowsThem,
                         ::testing::Values(Printed{"goods_6_columns.pdf", "goods_6_columns.pdf"},
                                           Printed{"goods_7_columns.pdf", "goods_7_columns.pdf"},
                                           Printed{"goods_10_columns.pdf", "goods_10_columns.pdf"},
                                           Printed{"docx_headers_wrapped.pdf", "docx_headers_wrapped.pdf"},
                                           Printed{"docx_stt_wrapped_7_columns.docx", "docx_stt_wrapped_7_columns.pdf"},
                                           Printed{"docx_stt_wrapped_7_columns.pdf", "docx_stt_wrapped_7_columns.pdf"},
                                           Printed{"docx_subtotal_row.docx", "docx_subtotal_row.pdf"},
                                           Printed{"docx_subtotal_row.pdf", "docx_subtotal_row.pdf"},
                                           Printed{"docx_stt_split_7_columns.docx", "docx_stt_split_7_columns.pdf"},
                                           Printed{"docx_stt_split_7_columns.pdf", "docx_stt_split_7_columns.pdf"}),
                         [](const auto& info) {
                           std::string name = info.param.read;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace sokara::documents

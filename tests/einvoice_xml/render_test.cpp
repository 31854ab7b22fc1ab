// The JSON and Markdown forms of a ParsedInvoice.
#include <gtest/gtest.h>

#include "core/json.h"
#include "einvoice_xml/invoice_render.h"
#include "records/record_text.h"

namespace sokara::einvoice_xml {
namespace {

// Base invoice for the tests below. Each call builds a new one, so a test may change its copy
// freely. The seller is left unset on purpose of the expected texts: Markdown then shows an empty
// name with empty parentheses.
ParsedInvoice small_invoice() {
  ParsedInvoice p;
  p.sha256 = "ab";
  p.document_id = "A1";
  p.version = "2.1.0";
  p.invoice_type = "Hóa đơn giá trị gia tăng";
  p.template_code = "1";
  p.serial = "C25TAA";
  p.invoice_no = "42";
  p.issue_date = "2025-01-15";
  p.currency = "VND";
  p.tax_authority_code = "M1";
  p.buyer = {"Công ty B", "0109876543", "Hà Nội"};
  p.grand_total = "330";
  InvoiceLine line;
  line.line_no = "1";
  line.code = "HH1";
  // The "|" would end a Markdown table cell, so the Markdown form must write it as "\|", while
  // JSON keeps it as it is.
  line.name = "Ống | van";
  line.unit = "Cái";
  line.quantity = "2";
  line.unit_price = "150";
  line.amount = "300";
  line.tax_rate = "10%";
  line.nature = "1";
  p.items.push_back(line);
  p.tax_summaries.push_back({"10%", "300", "30"});
  InvoiceSignature sig;
  sig.role = "seller";
  sig.digest_algorithms = {"d"};
  p.signatures.push_back(sig);
  return p;
}

TEST(EinvoiceXml, JsonFormHasSortedKeys) {
  const std::string text = records::write_record_json(small_invoice());
  // With sorted keys "amount_in_words" comes first and "version" last, so the two ends of the text
  // can be pinned. Unset fields are written as empty strings, not left out.
  EXPECT_TRUE(
      text.starts_with("{\"amount_in_words\":\"\",\"buyer\":{\"address\":\"Hà Nội\",\"name\":\"Công ty B\","
                       "\"tax_code\":\"0109876543\"},\"currency\":\"VND\","))
      << text;
  // Nothing in small_invoice() sets the validation, so this pins its defaults: structurally valid,
  // not business valid, schema not checked.
  EXPECT_TRUE(
      text.ends_with(",\"validation\":{\"business_valid\":false,\"errors\":[],\"schema_status\":"
                     "\"not_checked\",\"structurally_valid\":true,\"warnings\":[]},\"version\":\"2.1.0\"}"))
      << text;
  EXPECT_NE(text.find("\"signatures\":[{\"certificate_present\":false,\"digest_algorithms\":[\"d\"],"
                      "\"mathematical_status\":\"not_verified\",\"reference_uris\":[],\"role\":\"seller\","
                      "\"signature_algorithm\":\"\",\"signing_time\":\"\",\"subject\":\"\",\"trust_status\":"
                      "\"not_verified\",\"warnings\":[]}]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"tax_summaries\":[{\"tax_amount\":\"30\",\"tax_rate\":\"10%\",\"taxable_amount\":\"300\"}]"),
            std::string::npos);
  EXPECT_NE(text.find("\"items\":[{\"amount\":\"300\",\"code\":\"HH1\",\"discount_amount\":\"\",\"discount_rate\":"
                      "\"\",\"line_no\":\"1\",\"name\":\"Ống | van\",\"nature\":\"1\",\"quantity\":\"2\",\"tax_rate\":"
                      "\"10%\",\"unit\":\"Cái\",\"unit_price\":\"150\"}]"),
            std::string::npos);
  // Pins the number of entries in the record, so a field added or dropped fails here even if the
  // fragments above still match.
  EXPECT_EQ(records::to_record_json(small_invoice()).size(), 25u);
}

TEST(EinvoiceXml, MarkdownForm) {
  // The whole text is compared, so blank lines and column alignment count too. The ISO date
  // 2025-01-15 turns into 15/01/2025, and the tax summaries and signatures set in the sample do
  // not appear in this form.
  EXPECT_EQ(invoice_to_markdown(small_invoice()),
            "# Hóa đơn giá trị gia tăng\n"
            "\n"
            "- Số hóa đơn: 42\n"
            "- Mẫu số - Ký hiệu: 1 - C25TAA\n"
            "- Ngày lập: 15/01/2025\n"
            "- Mã CQT: M1\n"
            "- Người bán:  ()\n"
            "- Người mua: Công ty B (0109876543)\n"
            "- Tổng thanh toán: 330 VND\n"
            "\n"
            "## Hàng hóa, dịch vụ\n"
            "\n"
            "| STT | Mã | Tên hàng hóa, dịch vụ | ĐVT | Số lượng | Đơn giá | Thành tiền | Thuế suất |\n"
            "|---|---|---|---|---:|---:|---:|---|\n"
            "| 1 | HH1 | Ống \\| van | Cái | 2 | 150 | 300 | 10% |\n");
}

// The first group holds raw field values, the second the text expected from them. The row fragment
// starts at the unit cell and stops before the tax rate, so code and name are not repeated in each
// case.
struct FigureCase {
  std::string name;
  std::string currency, grand_total, quantity, unit_price, amount;
  std::string total_line, row;
};

// GoogleTest finds this overload by argument lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

class MarkdownFigures : public ::testing::TestWithParam<FigureCase> {};

// The figures as the app's other views show money and quantities: grouped with ".", decimals after ",".
TEST_P(MarkdownFigures, ReadAsAVietnameseReaderReadsThem) {
  const FigureCase& c = GetParam();
  ParsedInvoice p = small_invoice();
  p.currency = c.currency;
  p.grand_total = c.grand_total;
  p.items[0].quantity = c.quantity;
  p.items[0].unit_price = c.unit_price;
  p.items[0].amount = c.amount;
  const std::string text = invoice_to_markdown(p);
  // The trailing newline anchors the end of the line, so nothing may follow the currency.
  EXPECT_NE(text.find("- Tổng thanh toán: " + c.total_line + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find(c.row), std::string::npos) << text;
}

// In VND the total and the line amount are rounded to whole dong, 1234567.6 to 1.234.568 and
// 780000.6 to 780.001, but the unit price keeps its decimals, 520000.4 as 520.000,4. USD figures
// keep theirs throughout. Text that is no number passes through unchanged, and an empty value
// leaves an empty cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownFigures,
    ::testing::Values(FigureCase{"Dong", "VND", "858000", "2", "390000", "780000", "858.000 VND",
                                 "| Cái | 2 | 390.000 | 780.000 |"},
                      FigureCase{"DongWithCents", "VND", "1234567.6", "1.5", "520000.4", "780000.6", "1.234.568 VND",
                                 "| Cái | 1,5 | 520.000,4 | 780.001 |"},
                      FigureCase{"Dollars", "USD", "1250.5", "3", "416.835", "1250.5", "1.250,5 USD",
                                 "| Cái | 3 | 416,835 | 1.250,5 |"},
                      FigureCase{"NotANumber", "VND", "n/a", "", "", "—", "n/a VND", "| Cái |  |  | — |"}),
    [](const auto& info) { return info.param.name; });

TEST(EinvoiceXml, MarkdownShowsADiscountWithItsSign) {
  // A trade discount (TChat 3) lowers the goods total and says so; a note (TChat 4) keeps its text, no amount.
  ParsedInvoice p = small_invoice();
  InvoiceLine discount;
  discount.nature = "3";
  discount.line_no = "2";
  discount.name = "Chiết khấu thương mại";
  // The amount is given without a sign; the minus in the expected "-30" comes from the line's
  // nature "3".
  discount.amount = "30";
  InvoiceLine note;
  note.nature = "4";
  note.line_no = "3";
  note.name = "Hàng giao tại kho bên mua";
  // A zero here must come out as an empty cell, not as "0", because the line is a note.
  note.amount = "0";
  p.items.push_back(discount);
  p.items.push_back(note);
  const std::string text = invoice_to_markdown(p);
  // Matching the end of the text also pins the row order and that nothing follows the items table.
  EXPECT_TRUE(
      text.ends_with("| 1 | HH1 | Ống \\| van | Cái | 2 | 150 | 300 | 10% |\n"
                     "| 2 |  | Chiết khấu thương mại |  |  |  | -30 |  |\n"
                     "| 3 |  | Hàng giao tại kho bên mua |  |  |  |  |  |\n"))
      << text;
}

}  // namespace
}  // namespace sokara::einvoice_xml

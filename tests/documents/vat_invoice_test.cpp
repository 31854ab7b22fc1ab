// VAT-invoice recognition: the invoice test, the 17 facts by their captions, dates, and goods rows of "|" tables.
#include "documents/vat_invoice.h"

#include <gtest/gtest.h>

#include <optional>

#include "documents/total_rows.h"

namespace sokara::documents {
namespace {

// A text-layer rendering of an ordinary invoice, captions as such invoices print them.
constexpr const char* kInvoiceText =
    "**HÓA ĐƠN GIÁ TRỊ GIA TĂNG**\n"
    "(VAT INVOICE)\n"
    "Ngày (Date) 05/03/2024\n"
    "Ký hiệu (Serial No.): 1C24TAA Số (Invoice No.): 00001234\n"
    "Mã của Cơ quan thuế: 00A1B2C3D4\n"
    "Đơn vị bán hàng (Seller): Công ty TNHH Mẫu\n"
    "MST (Tax Code): 0312345678\n"
    "Địa chỉ (Address): 1 Lê Lợi, Quận 1\n"
    "Người mua hàng (Buyer):\n"
    "Tên đơn vị (Co. name): Công ty Cổ phần Khách Hàng\n"
    "MST (Tax Code): 0109876543\n"
    "Địa chỉ (Address): 2 Tràng Tiền, Hà Nội\n"
    "Tên hàng hóa bán ra\n"
    "| Hình thức thanh toán (Pay. method): TM/CK | Số tài khoản (Account No.): 123 |\n"
    "| STT | Tên hàng hóa, dịch vụ | | ĐVT | Số lượng | Đơn giá | Thành tiền |\n"
    "|---|---|---|---|---|---|---|\n"
    "| 1 | 2 | | 3 | 4 | 5 | 6 = 4 x 5 |\n"
    "| 1 | **Bút bi** | Xanh | Cái | 10 | 5.000 | 50.000 |\n"
    "Cộng tiền hàng (Sub total): 50.000\n"
    "Thuế suất GTGT (Tax rate): 10%\n"
    "Cộng tiền thuế GTGT (VAT amount): 5.000\n"
    "Tổng cộng tiền thanh toán (Total payment): 55.000\n"
    "Số tiền viết bằng chữ (Amount in words): Năm mươi lăm nghìn đồng\n"
    "Người mua hàng (Buyer)\n"
    "Ký bởi: Công ty TNHH Mẫu Ngày ký: 06/03/2024\n";

// Several captions occur more than once in kInvoiceText: "MST (Tax Code):" and "Địa chỉ
// (Address):" stand first under the seller and again under the buyer, and "Người mua hàng (Buyer)"
// comes back at the signatures. The expected values fix which occurrence each fact takes, and that
// a value stops at its own end: the buyer's address does not run on into "Tên hàng hóa bán ra" on
// the next line.
TEST(VatInvoiceTest, RecognisesTheSeventeenFactsInOrder) {
  const std::vector<InvoiceFact> facts = recognize_vat_invoice_fields(kInvoiceText);
  // The rows are compared by index, so their order is part of what is tested. The labels are also
  // the keys that the other tests pass to fact_value, so a renamed label has to change there too.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Mẫu số - Ký hiệu", "1C24TAA"},
      {"Số hóa đơn", "00001234"},
      {"Ngày hóa đơn", "05/03/2024"},
      {"Mã cơ quan thuế", "00A1B2C3D4"},
      {"Tên người bán", "Công ty TNHH Mẫu"},
      {"MST người bán", "0312345678"},
      {"Địa chỉ người bán", "1 Lê Lợi, Quận 1"},
      {"Tên người mua", "Công ty Cổ phần Khách Hàng"},
      {"MST người mua", "0109876543"},
      {"Địa chỉ người mua", "2 Tràng Tiền, Hà Nội"},
      {"Hình thức thanh toán", "TM/CK"},
      {"Cộng tiền hàng", "50.000"},
      {"Thuế suất GTGT", "10%"},
      {"Tiền thuế GTGT", "5.000"},
      {"Tổng thanh toán", "55.000"},
      {"Số tiền bằng chữ", "Năm mươi lăm nghìn đồng"},
      {"Ngày ký điện tử", "06/03/2024"},
  };
  // ASSERT rather than EXPECT, because the loop below indexes facts by the size of expected and a
  // shorter list would be read past its end. The loop stops at the last expected row, so a newly
  // recognised fact needs its row in the table to be checked.
  ASSERT_EQ(facts.size(), kInvoiceFactCount);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(facts[i].label, expected[i].first);
    EXPECT_EQ(facts[i].value, expected[i].second) << expected[i].first;
  }
}

// A fact that is not found keeps its label and place with an empty value instead of being left
// out. The goods shortfall test relies on this: it recognises "" to get a full list of facts and
// then fills in just the sub-total.
TEST(VatInvoiceTest, EmptyTextStillGivesSeventeenEmptyFacts) {
  const auto facts = recognize_vat_invoice_fields("");
  ASSERT_EQ(facts.size(), kInvoiceFactCount);
  for (const InvoiceFact& f : facts) EXPECT_EQ(f.value, "") << f.label;
}

// The captions here are cut down to the tail of their English parts, without even the opening
// bracket, and still have to be found. The buyer's tax code is the second one printed, so with a
// single code the seller gets it and the buyer's stays empty rather than repeating the seller's.
TEST(VatInvoiceTest, TaxCodePrintedOnceLeavesTheBuyersEmpty) {
  const auto facts = recognize_vat_invoice_fields("Seller): A MST (Tax Code): 0312345678 Address): X");
  EXPECT_EQ(fact_value(facts, "MST người bán"), "0312345678");
  EXPECT_EQ(fact_value(facts, "MST người mua"), "");
}

// The name becomes the last part of the generated test's name, so it has to be unique within the
// suite and made of letters, digits or underscores.
struct InvoiceTextCase {
  std::string name;
  std::string text;
  bool invoice;
};

class IsVatInvoiceTextTest : public ::testing::TestWithParam<InvoiceTextCase> {};

TEST_P(IsVatInvoiceTextTest, Decides) { EXPECT_EQ(is_vat_invoice_text(GetParam().text), GetParam().invoice); }

// The Vietnamese title is enough on its own, in capitals or small letters, so case folding has to
// cover accented letters such as "Ó" and "Ị". The English title counts when the caption of the
// total payment is there as well: "VAT INVOICE" alone gives false.
INSTANTIATE_TEST_SUITE_P(Cases, IsVatInvoiceTextTest,
                         ::testing::Values(InvoiceTextCase{"VietnameseTitle", "HÓA ĐƠN GIÁ TRỊ GIA TĂNG", true},
                                           InvoiceTextCase{"TitleInLowerCase", "hóa đơn giá trị gia tăng số 5", true},
                                           InvoiceTextCase{"EnglishTitleWithTotal",
                                                           "vat invoice ... tổng cộng tiền thanh toán", true},
                                           InvoiceTextCase{"EnglishTitleWithoutTotal", "VAT INVOICE", false},
                                           InvoiceTextCase{"OtherDocument", "Hợp đồng mua bán", false}),
                         [](const auto& info) { return info.param.name; });

// An empty expected value means that no date may be read from the text.
struct DateCase {
  std::string name;
  std::string text;
  std::string expected;
};

class DateAfterLabelTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateAfterLabelTest, Reads) { EXPECT_EQ(date_after_label(GetParam().text, "Ngày"), GetParam().expected); }

// The search begins after the label, so "01/01/2020 Ngày 02/02/2021" gives the second date;
// without the label the whole text is searched, and "lập 07/08/2023" still gives its date. Day and
// month need two digits each, so "5/3/2024" gives nothing rather than a padded date. Brackets and
// a full stop around the date do no harm.
INSTANTIATE_TEST_SUITE_P(Cases, DateAfterLabelTest,
                         ::testing::Values(DateCase{"Digits", "Ngày 05/03/2024", "05/03/2024"},
                                           DateCase{"InBrackets", "Ngày (05/03/2024).", "05/03/2024"},
                                           DateCase{"ShortFormIsNotADate", "Ngày 5/3/2024", ""},
                                           DateCase{"InWords", "Ngày năm tháng ba năm hai không hai bốn", ""},
                                           DateCase{"WithoutLabelWholeText", "lập 07/08/2023", "07/08/2023"},
                                           DateCase{"OnlyAfterTheLabel", "01/01/2020 Ngày 02/02/2021", "02/02/2021"}),
                         [](const auto& info) { return info.param.name; });

// One input holds each kind of mark: heading signs, double stars, double underscores, underline
// tags, a backslash and a backtick. The blanks left at both ends once the marks are gone must go
// too, while those between the words stay.
TEST(VatInvoiceTest, StripsMarkdownMarks) {
  EXPECT_EQ(strip_markdown_marks("  ## **Bold** __u__ <u>x</u>\\ `"), "Bold u x");
}

// Two of the rows survive. The column-number row ending in "6=4x5" is no goods line, row 3 has six
// cells under a seven-column header, row 4 has an empty amount, and the last line does not begin
// with a bar. Row 2 has a cell too many and is still read, with 100 from the seventh column as its
// amount. Leading blanks and "\r\n" line ends must not disturb the cells.
TEST(VatInvoiceTest, GoodsRowsFromTableLines) {
  const std::string text =
      "| STT | Tên | | ĐVT | SL | Đơn giá | Thành tiền |\n"
      "|---|---|---|---|---|---|---|\n"
      "| 1 | 2 | | 3 | 4 | 5 | 6=4x5 |\r\n"
      "  | 1 | Bút bi | Xanh | Cái | 10 | 5.000 | 50.000 |\r\n"
      "| 2 | Phí | | | 1 | 100 | 100 | extra |\n"
      "| 3 | six | cells | only | 1 | 2 |\n"
      "| 4 | no | amount | Cái | 1 | 2 | |\n"
      "not a table | 5 | a | b | c | d | e | f |\n";
  const std::vector<RecognizedGoodsLine> lines = parse_goods_table(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line_no, "1");
  // The third column has no title, and its cell is joined to the name before it with one blank.
  // Where that cell is empty, as in row 2, the name stays "Phí" with no blank after it.
  EXPECT_EQ(lines[0].name, "Bút bi Xanh");
  EXPECT_EQ(lines[0].unit, "Cái");
  EXPECT_EQ(lines[0].quantity, "10");
  EXPECT_EQ(lines[0].unit_price, "5.000");
  EXPECT_EQ(lines[0].amount, "50.000");
  EXPECT_EQ(lines[1].name, "Phí");
  EXPECT_EQ(lines[1].unit, "");
  EXPECT_EQ(lines[1].amount, "100");
}

struct FactCase {
  std::string name;
  std::string text;
  std::string label;
  std::string expected;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// FactCase. Without it a parameter would be printed as the raw bytes of the struct.
void PrintTo(const FactCase& c, std::ostream* os) { *os << c.name; }

class FactStopsTest : public ::testing::TestWithParam<FactCase> {};

// Each case goes through the full recogniser and looks at one fact, so a short fragment is enough
// as text and the other facts do not matter. What is tested is where the value stops as much as
// where it starts.
TEST_P(FactStopsTest, ValueEndsBeforeTheNextCaption) {
  const FactCase& c = GetParam();
  EXPECT_EQ(fact_value(recognize_vat_invoice_fields(c.text), c.label), c.expected) << c.text;
}

// The text of a scanned invoice as tesseract reads it: the title and the date's caption lose their accents.
constexpr const char* kScannedHead =
    "HOA DON GIA TRI GIA TANG\n(VAT INVOICE)\nNgay (Date) 05/03/2024\n"
    "Ky hiéu (Serial No.): 1C24TAA Số (Invoice No.): 00001234\n";

// Words that can be a caption end a name when they are used as one: before a colon, before their
// English part in brackets, or at the start of a cell. So "Công ty A Điện thoại: 0912345678" gives
// "Công ty A", while "Điện thoại Di động" inside a name stays, and so does "STK (Việt Nam)", whose
// bracket holds no English caption. An issue date written in words gives an empty fact; it must
// not fall through to the signing date on the next line.
INSTANTIATE_TEST_SUITE_P(
    Cases, FactStopsTest,
    ::testing::Values(
        // The value cleaned of marks, bars and colons around it, its blanks made one, up to its stop.
        FactCase{"MarksAndBarsCleaned", "Ký hiệu (Serial No.): **1C24TAA** : | Số (Invoice No.): 1", "Mẫu số - Ký hiệu",
                 "1C24TAA"},
        FactCase{"NumberEndsWithItsLine", "Số (Invoice No.): 00001234\nnext", "Số hóa đơn", "00001234"},
        FactCase{"BlanksMadeOne", "Đơn vị bán hàng (Seller): Công ty  \t A\nMST (Tax Code): 01", "Tên người bán",
                 "Công ty A"},
        FactCase{"BuyersTaxCodeIsTheSecond", "MST (Tax Code): 01\nMST (Tax Code): 02\n", "MST người mua", "02"},
        FactCase{"BuyersTaxCodeMissing", "MST (Tax Code): 01\n", "MST người mua", ""},
        FactCase{"BuyerAddressBeforeThePaymentCell",
                 "Địa chỉ (Address): 1 Lê Lợi\nĐịa chỉ (Address): 2 Tràng Tiền, Hà Nội\n"
                 "| Hình thức thanh toán (Pay. method): TM/CK | STK (Account No.): 1 |",
                 "Địa chỉ người mua", "2 Tràng Tiền, Hà Nội"},
        FactCase{"RateBeforeTheTaxCaption", "Thuế suất GTGT (Tax rate): 10% Tiền thuế GTGT (VAT amount): 30.000",
                 "Thuế suất GTGT", "10%"},
        FactCase{"EnglishPartAlone", "(Sub total): 300.000 (Tax rate): 10%", "Cộng tiền hàng", "300.000"},
        FactCase{"SellerNameBesideItsTaxCode", "Đơn vị bán hàng (Seller): Công ty A | Mã số thuế (Tax Code): 01",
                 "Tên người bán", "Công ty A"},
        FactCase{"ScannedIssueDateIsNotTheSigningDate",
                 std::string(kScannedHead) + "Tổng cộng tiền thanh toán (Total payment): 1\nNgày ký: 06/03/2024",
                 "Ngày hóa đơn", "05/03/2024"},
        FactCase{"ScannedSigningDate",
                 std::string(kScannedHead) + "Tổng cộng tiền thanh toán (Total payment): 1\nNgày ký: 06/03/2024",
                 "Ngày ký điện tử", "06/03/2024"},
        FactCase{"IssueDateInWordsIsNotTheSigningDate", "Ngày 05 tháng 03 năm 2024\nNgày ký: 06/03/2024",
                 "Ngày hóa đơn", ""},
        // A caption's words inside a name are part of it; the same words as a caption end it.
        FactCase{"NameHoldingCaptionWords",
                 "Đơn vị bán hàng (Seller): Công ty TNHH Điện thoại Di động Minh Anh\nMã số thuế (Tax Code): 01",
                 "Tên người bán", "Công ty TNHH Điện thoại Di động Minh Anh"},
        FactCase{"NameHoldingAccountCaption", "Tên đơn vị (Co. name): Công ty TNHH STK Việt Nam MST (Tax Code): 01",
                 "Tên người mua", "Công ty TNHH STK Việt Nam"},
        FactCase{"NameWithBracketedPart", "Đơn vị bán hàng (Seller): Công ty STK (Việt Nam)\nMST (Tax Code): 01",
                 "Tên người bán", "Công ty STK (Việt Nam)"},
        FactCase{"CaptionWordBeforeItsColon", "Đơn vị bán hàng (Seller): Công ty A Điện thoại: 0912345678",
                 "Tên người bán", "Công ty A"},
        FactCase{"CaptionWordBeforeItsEnglishPart",
                 "Đơn vị bán hàng (Seller): Công ty A Mã số thuế (Tax code): 0312345678", "Tên người bán", "Công ty A"},
        FactCase{"CaptionWordBeginningACell", "Đơn vị bán hàng (Seller): Công ty A | Điện thoại 0912345678",
                 "Tên người bán", "Công ty A"},
        FactCase{"PaymentMethodEndsWithItsLine",
                 "Hình thức thanh toán (Pay. method): TM/CK\nBẢNG KÊ HÀNG HÓA, DỊCH VỤ (Đơn vị tiền tệ: VND)\n| STT |",
                 "Hình thức thanh toán", "TM/CK"},
        FactCase{"PaymentMethodOnTheNextLine", "Hình thức thanh toán (Pay. method):\n  Chuyển khoản\nBẢNG KÊ",
                 "Hình thức thanh toán", "Chuyển khoản"},
        // A value ends before what the page prints around the text: its number and the next page's marker.
        FactCase{"SubtotalBeforeThePageNumber",
                 "Cộng tiền hàng (Sub total): 2.555.000\nTrang 1/2\n\n<!-- page 3 -->\n| STT | Tên |\n"
                 "Thuế suất GTGT (Tax rate): 10%",
                 "Cộng tiền hàng", "2.555.000"},
        FactCase{"RateBeforeThePageMarker",
                 "Thuế suất GTGT (Tax rate): 10%\n\n<!-- page 3 -->\nTiền thuế GTGT (VAT amount): 255.500",
                 "Thuế suất GTGT", "10%"},
        FactCase{"WordsBeforeThePageNumber",
                 "Số tiền viết bằng chữ (Amount in words): Hai triệu đồng\nTrang 3 / 3\nNgười mua hàng (Buyer)",
                 "Số tiền bằng chữ", "Hai triệu đồng"},
        // Totals printed as rows of the goods table: the filled cell after the caption, not the cells' bars.
        FactCase{"SubtotalInsideTheTable",
                 "| Cộng tiền hàng (Sub total): |  |  | 2.555.000 |\n| Thuế suất GTGT (Tax rate): 10% | | 255.500 |",
                 "Cộng tiền hàng", "2.555.000"},
        FactCase{"RateInsideTheTable",
                 "| Thuế suất GTGT (Tax rate): 10% | Tiền thuế GTGT (VAT amount): | 255.500 |\n| Tổng cộng |",
                 "Thuế suất GTGT", "10%"},
        FactCase{"VatAmountInsideTheTable",
                 "| Thuế suất GTGT (Tax rate): 10% | Tiền thuế GTGT (VAT amount): | 255.500 |\n"
                 "| Tổng cộng tiền thanh toán (Total payment): |  | 2.810.500 |",
                 "Tiền thuế GTGT", "255.500"},
        FactCase{"TotalInsideTheTable",
                 "| Tổng cộng tiền thanh toán (Total payment): |  | 2.810.500 |\n"
                 "| Số tiền viết bằng chữ (Amount in words): Hai triệu |",
                 "Tổng thanh toán", "2.810.500"}),
    [](const auto& info) { return info.param.name; });

// The caption may be Vietnamese or English, and the code comes back in capitals, so "usd" gives
// "USD". "đồng" and "VNĐ" are both brought to "VND". A caption followed by other words, such as
// "Việt Nam", gives an empty result, just as a text without a caption does, so no currency is
// assumed.
TEST(VatInvoiceTest, PrintedCurrency) {
  const struct {
    const char* name;
    const char* text;
    const char* currency;
  } cases[] = {
      {"TableCaption", "BẢNG KÊ HÀNG HÓA, DỊCH VỤ (Đơn vị tiền tệ: VND)", "VND"},
      {"EnglishPartAndLowerCase", "Loại tiền (Currency): usd\n| STT |", "USD"},
      {"Dong", "Đơn vị tiền tệ: đồng", "VND"},
      {"VndWithItsDWithStroke", "ĐƠN VỊ TIỀN TỆ: VNĐ", "VND"},
      {"CurrencyInACell", "| Currency: EUR | Tỷ giá: 27.000 |", "EUR"},
      {"CaptionWithoutCode", "Đơn vị tiền tệ: Việt Nam", ""},
      {"NoneNamed", "Cộng tiền hàng (Sub total): 1.000", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(printed_currency(c.text), c.currency) << c.name;
}

// Read from top to bottom, the third column becomes "Đơn vị tính (Unit)" and the fourth "Số lượng
// (Quantity )". Fixing the columns at the first header line would leave the second column without
// a title, and the names would have no place to come from.
TEST(VatInvoiceTest, GoodsHeaderGatheredOverItsLines) {
  // The header's titles wrap over several lines (the name's title only on the second, "STT" over three); none of
  // those lines is a goods line, and the columns are found by the titles put together.
  const std::string text =
      "| STT |  | Đơn vị | Số lượng | Đơn giá (Unit | Thành tiền |\n"
      "| (No. | Tên hàng hóa, dịch vụ (Description) | tính | (Quantity | price) | (Amount) |\n"
      "| ) |  | (Unit) | ) |  |  |\n"
      "| 1 | Bút bi | Cái | 10 | 5.000 | 50.000 |\n"
      "| 2 | Sổ tay | Quyển | 4 | 62.500 | 250.000 |\n";
  const std::vector<RecognizedGoodsLine> lines = parse_goods_table(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line_no, "1");
  EXPECT_EQ(lines[0].name, "Bút bi");
  EXPECT_EQ(lines[0].unit, "Cái");
  EXPECT_EQ(lines[0].quantity, "10");
  EXPECT_EQ(lines[0].unit_price, "5.000");
  EXPECT_EQ(lines[0].amount, "50.000");
  EXPECT_EQ(lines[1].line_no, "2");
  EXPECT_EQ(lines[1].quantity, "4");
}

// The "10%" row has a blank number and an amount, so by its shape it could pass for an unnumbered
// goods line; it is left out because the sub-total above it has already ended the goods. "Tổng đài
// điện thoại" and "Công lắp đặt" are goods whose first words resemble those of a total and must be
// kept.
TEST(VatInvoiceTest, ARowNamingATotalEndsTheGoods) {
  // The sub-total and the payable amount printed as rows of the goods table, and rows after them, give no goods line
  // and are never joined to one; a new table starts afresh.
  const std::string text =
      "| STT | Tên hàng hóa, dịch vụ | ĐVT | Số lượng | Đơn giá | Thành tiền |\n"
      "| 1 | Bút bi | Cái | 10 | 5.000 | 50.000 |\n"
      "| 2 | Tổng đài điện thoại | Bộ | 1 | 255.000 | 255.000 |\n"
      "|  | Cộng tiền hàng |  |  |  | 305.000 |\n"
      "|  | 10% |  |  |  | 30.500 |\n"
      "| **Tổng cộng tiền thanh toán:** |  |  |  |  | 335.500 |\n"
      "\n"
      "| STT | Tên hàng hóa, dịch vụ | ĐVT | Số lượng | Đơn giá | Thành tiền |\n"
      "| 1 | Công lắp đặt | Lần | 1 | 400.000 | 400.000 |\n";
  // Number, name and amount are put into one string per line, so a single comparison checks the
  // count, the order and the contents, and a failure shows all the lines read.
  std::vector<std::string> read;
  for (const RecognizedGoodsLine& g : parse_goods_table(text))
    read.push_back(g.line_no + " " + g.name + " " + g.amount);
  EXPECT_EQ(read,
            (std::vector<std::string>{"1 Bút bi 50.000", "2 Tổng đài điện thoại 255.000", "1 Công lắp đặt 400.000"}));
}

// Goods tables with rows that sum goods up between their lines, each read as what it is: every goods line, no sum.
struct SumRowsCase {
  std::string name;
  std::string rows;                // under a six-column header
  std::vector<std::string> goods;  // line number and amount of each goods line read
};
void PrintTo(const SumRowsCase& c, std::ostream* os) { *os << c.name; }

class SumRowsTest : public ::testing::TestWithParam<SumRowsCase> {};

TEST_P(SumRowsTest, EveryGoodsLineAndNoSum) {
  // The column-number row stands in each case's table, so each case also checks that it is not
  // taken for a goods line. The rows of a case follow it directly and need six cells to match the
  // header.
  const std::string text =
      "| STT | Tên hàng hóa, dịch vụ | ĐVT | Số lượng | Đơn giá | Thành tiền |\n"
      "| 1 | 2 | 3 | 4 | 5 | 6=4x5 |\n" +
      GetParam().rows;
  std::vector<std::string> read;
  // An unnumbered line has an empty number, so its entry begins with the blank, as in " -5.000".
  for (const RecognizedGoodsLine& g : parse_goods_table(text)) read.push_back(g.line_no + " " + g.amount);
  EXPECT_EQ(read, GetParam().goods) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SumRowsTest,
    ::testing::Values(
        SumRowsCase{"GroupSubtotals",
                    "| Nhóm 1: Văn phòng phẩm |  |  |  |  |  |\n"
                    "| 1 | Bút bi | Cái | 10 | 5.000 | 50.000 |\n| 2 | Giấy in A4 | Ram | 3 | 85.000 | 255.000 |\n"
                    "|  | Cộng nhóm |  |  |  | 305.000 |\n"
                    "| 3 | Kẹp giấy | Hộp | 2 | 20.000 | 40.000 |\n| 4 | Ghim | Hộp | 5 | 70.000 | 350.000 |\n"
                    "|  | Cộng nhóm 2 |  |  |  | 390.000 |\n",
                    {"1 50.000", "2 255.000", "3 40.000", "4 350.000"}},
        SumRowsCase{"PageSumAndCarry",
                    "| 1 | Bút bi | Cái | 10 | 5.000 | 50.000 |\n|  | Cộng trang |  |  |  | 50.000 |\n"
                    "|  | Mang sang |  |  |  | 50.000 |\n| 2 | Giấy in A4 | Ram | 3 | 85.000 | 255.000 |\n",
                    {"1 50.000", "2 255.000"}},
        SumRowsCase{"PageSumWordedAsTheTotal",
                    "| 1 | Bút bi | Cái | 10 | 5.000 | 50.000 |\n|  | Tổng cộng trang 1 |  |  |  | 50.000 |\n"
                    "| 2 | Giấy in A4 | Ram | 3 | 85.000 | 255.000 |\n",
                    {"1 50.000", "2 255.000"}},
        // Worded as no sum at all: no number, quantity or price, and the amount of the lines so far.
        SumRowsCase{"CarryWordedAsNoSum",
                    "| 1 | Bút bi | Cái | 10 | 5.000 | 50.000 |\n| 2 | Giấy in A4 | Ram | 3 | 85.000 | 255.000 |\n"
                    "|  | Còn tiếp ở trang sau |  |  |  | 305.000 |\n|  | Tiếp theo trang trước |  |  |  | 305.000 |\n"
                    "| 3 | Kẹp giấy | Hộp | 2 | 20.000 | 40.000 |\n",
                    {"1 50.000", "2 255.000", "3 40.000"}},
        // An unnumbered line whose amount is no sum is a goods line (a discount printed without its number).
        SumRowsCase{"UnnumberedLineThatIsNoSum",
                    "| 1 | Bút bi | Cái | 10 | 5.000 | 50.000 |\n|  | Chiết khấu thương mại |  |  |  | -5.000 |\n",
                    {"1 50.000", " -5.000"}},
        // After the invoice's totals only a numbered row is still a goods line.
        SumRowsCase{
            "NumberedLineAfterTheTotal",
            "| 1 | Bút bi | Cái | 10 | 5.000 | 50.000 |\n|  | Cộng tiền hàng |  |  |  | 50.000 |\n"
            "|  | Chiết khấu (Discount) |  |  |  | 5.000 |\n| 2 | Phí vận chuyển | Lần | 1 | 30.000 | 30.000 |\n",
            {"1 50.000", "2 30.000"}}),
    [](const auto& info) { return info.param.name; });

TEST(VatInvoiceTest, ATableRunsOnOverAPageBreak) {
  // The table goes on at the next page without its header, and its second row's name was cut by the break: both
  // pages' lines are read under the one header, the cut name whole.
  const std::string text =
      "<!-- page 1 -->\n| STT | Tên hàng hóa, dịch vụ | ĐVT | Số lượng | Đơn giá | Thành tiền |\n"
      "| 1 | Bút bi | Cái | 10 | 5.000 | 50.000 |\n| 2 | Sổ tay bìa da khổ A5 | Quyển | 4 | 62.500 | 250.000 |\n"
      "Trang 1/2\n\n<!-- page 2 -->\n|  | có 200 trang, kẻ ngang |  |  |  |  |\n"
      "| 3 | Giấy in A4 | Ram | 3 | 85.000 | 255.000 |\n";
  std::vector<std::string> read;
  for (const RecognizedGoodsLine& g : parse_goods_table(text)) read.push_back(g.line_no + " " + g.name + " " + g.unit);
  EXPECT_EQ(read, (std::vector<std::string>{"1 Bút bi Cái", "2 Sổ tay bìa da khổ A5 có 200 trang, kẻ ngang Quyển",
                                            "3 Giấy in A4 Ram"}));
  // Any other text between the parts ends the table.
  std::string other = text;
  // The 9 is the length of "Trang 1/2" in bytes, so the whole page number is replaced and its line
  // break stays. If that text were changed above, find would return npos and replace would throw.
  other.replace(other.find("Trang 1/2"), 9, "Ghi chú");
  // Page 2 repeats no header, so once the table has ended at "Ghi chú" its rows are not goods and
  // the count falls from three to two.
  EXPECT_EQ(parse_goods_table(other).size(), 2u);
}

TEST(VatInvoiceTest, GoodsShortfallSaysWhatTheLinesLeaveOut) {
  // With a quantity of 1 the unit price equals the amount, so the line agrees with itself. The
  // amount is copied into both fields; moving it into the first would leave nothing dependable for
  // the second.
  const auto line = [](std::string no, std::string amount) {
    return RecognizedGoodsLine{std::move(no), "Hàng", "Cái", "1", amount, amount};
  };
  const auto facts = [](std::string subtotal) {
    std::vector<InvoiceFact> out = recognize_vat_invoice_fields("");
    for (InvoiceFact& f : out) {
      // The sub-total is found by its label. If the recogniser's label changed, nothing would be
      // set here and LinesMissed would fail for want of its sum finding. An empty sub-total stands
      // for one that is not printed, which turns off the comparison of sums but not the check for
      // skipped numbers.
      if (f.label == "Cộng tiền hàng") f.value = subtotal;
    }
    return out;
  };
  const struct {
    const char* name;
    std::vector<RecognizedGoodsLine> goods;
    std::string subtotal;
    std::vector<std::string> said;
  } cases[] = {
      {"AccountedFor", {line("1", "50.000"), line("2", "2.505.000")}, "2.555.000", {}},
      {"NoSubtotalPrinted", {line("1", "50.000")}, "", {}},
      {"LinesMissed",
       {line("1", "50.000"), line("2", "20.000"), line("5", "5.000"), line("6", "1.000")},
       "100.000",
       {"Các dòng hàng đọc được (4 dòng) cộng 76.000, khác cộng tiền hàng in trên hóa đơn 100.000",
        "Không đọc được dòng hàng số 3–4"}},
      {"OneLineMissed", {line("1", "50.000"), line("3", "5.000")}, "", {"Không đọc được dòng hàng số 2"}},
      {"AmountUnreadable",
       {line("1", "50.000"), line("2", "132.000 10.169.000")},
       "182.000",
       {"Không đọc được thành tiền của dòng hàng 2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(goods_shortfall(c.goods, facts(c.subtotal)), c.said) << c.name;
}

// A lone separator followed by three digits groups thousands, so "1.500" is 1500, while "12.5" and
// "0,75" are decimals. Where both signs occur, the last one is the decimal mark: "1,234,567.50" is
// 1234567.5. Groups of the wrong length, as in "1.00.000", two numbers in one cell, a percent sign
// or a formula give no value. Brackets mean a negative amount, as a minus sign does.
TEST(VatInvoiceTest, ReadPrintedAmount) {
  const struct {
    const char* text;
    // No value is kept apart from zero, so that an amount which cannot be read is never added up
    // as 0.
    std::optional<double> amount;
  } cases[] = {
      {"2.555.000", 2555000},
      {"2,555,000", 2555000},
      {"1.500", 1500},
      {"1.234.567,5", 1234567.5},
      {"1,234,567.50", 1234567.5},
      {"12.5", 12.5},
      {"0,75", 0.75},
      {"-100.000", -100000},
      {"(100.000)", -100000},
      {"305000", 305000},
      {" 50.000 ", 50000},
      {"1.00.000", std::nullopt},
      {"132.000 10.169.000", std::nullopt},
      {"10%", std::nullopt},
      {"", std::nullopt},
      {"6=4x5", std::nullopt},
  };
  // Exact comparison is sound here because each expected amount, the fractions .5 and .75
  // included, has an exact binary form.
  for (const auto& c : cases) EXPECT_EQ(read_printed_amount(c.text), c.amount) << c.text;
}

// Both tests must match the whole line apart from blanks around it, because a goods table runs on
// over such lines: text taken for a page mark would wrongly hold two tables together. "Trang trước
// chuyển sang" begins like a page number but words a sum carried over, and "Trang 1/2 của hóa đơn"
// goes on after the number, so neither counts.
TEST(VatInvoiceTest, PageMarksAndNumbers) {
  for (const char* line : {"<!-- page 3 -->", "  <!-- page 12 --> "}) EXPECT_TRUE(is_page_marker(line)) << line;
  for (const char* line : {"<!-- page -->", "<!-- page 3 --> x", "page 3"}) EXPECT_FALSE(is_page_marker(line)) << line;
  for (const char* line : {"Trang 1/2", "Trang: 2 / 3", "TRANG 1", "Page 1 of 2", "trang 2 trên 3"}) {
    EXPECT_TRUE(is_page_number(line)) << line;
  }
  for (const char* line : {"Trang trước chuyển sang", "Trang 1/2 của hóa đơn", "Trang", "Tổng 1/2"}) {
    EXPECT_FALSE(is_page_number(line)) << line;
  }
}

// The kind decides what happens to the goods below: a Total ends them, a Subtotal is just skipped.
// Words for a page or group outweigh those of a total, so "Cộng tiền hàng" is a Total but "Cộng
// tiền hàng trang 1" a Subtotal. "Mang vác, bốc xếp" shares its first word with "Mang sang" and is
// a service, with or without a line number.
TEST(VatInvoiceTest, SumRowKinds) {
  const struct {
    std::vector<std::string> cells;
    SumRow kind;
  } cases[] = {
      {{"", "Cộng tiền hàng", "", "305.000"}, SumRow::Total},
      {{"Thuế suất GTGT: 10%", "30.500"}, SumRow::Total},
      {{"", "Cộng nhóm", "", "305.000"}, SumRow::Subtotal},
      {{"", "CỘNG TRANG", "10.169.000"}, SumRow::Subtotal},
      {{"Mang sang", "10.169.000"}, SumRow::Subtotal},
      {{"", "Chuyển sang trang sau", "4.862.000"}, SumRow::Subtotal},
      {{"", "Trang trước chuyển sang", "4.862.000"}, SumRow::Subtotal},
      {{"", "Cộng tiền hàng trang 1", "924.000"}, SumRow::Subtotal},
      {{"", "Tổng cộng nhóm A", "305.000"}, SumRow::Subtotal},
      {{"3", "Mang vác, bốc xếp", "Lần", "1"}, SumRow::None},
      {{"", "Mang vác, bốc xếp", "150.000"}, SumRow::None},
      {{"", "Hàng hóa chịu thuế 10 %"}, SumRow::None},
  };
  for (const auto& c : cases) EXPECT_EQ(sum_row(c.cells), c.kind) << ::testing::PrintToString(c.cells);
}

// The caption may stand in the first cell or after an empty one, with a colon or an English part
// behind it. One word is not enough when others follow: "Cộng:" names a total, "Cộng tác viên"
// does not. A line number in front makes even "Cộng tiền hàng" an ordinary goods line.
TEST(VatInvoiceTest, NamesATotal) {
  const struct {
    std::vector<std::string> cells;
    bool total;
  } cases[] = {
      {{"", "Cộng tiền hàng", "", "305.000"}, true},
      {{"CỘNG TIỀN HÀNG (Sub total):", "305.000"}, true},
      {{"Cộng:", "305.000"}, true},
      {{"", "Tổng cộng", "335.500"}, true},
      {{"Thuế suất GTGT: 10%", "Tiền thuế GTGT: 30.500"}, true},
      {{"Số tiền viết bằng chữ: Ba trăm nghìn đồng"}, true},
      {{"2", "Cộng tiền hàng"}, false},  // a goods line numbered 2
      {{"", "Tổng đài điện thoại", "255.000"}, false},
      {{"Cộng tác viên", "1"}, false},
      {{"", "", ""}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_a_total(c.cells), c.total) << ::testing::PrintToString(c.cells);
  }
}

// Neither header line holds "STT" by itself, so the number column is recognised from the two
// pieces together. The titles of unit and quantity are split the same way, "Đơn vị" over "tính"
// and "Số" over "lượng".
TEST(VatInvoiceTest, HeaderWhoseSttBreaks) {
  // "STT" too narrow for its column: "ST" on the header's first line, "T" on its second; neither is a goods line.
  const std::string text =
      "| ST | Tên hàng hóa, | Quy cách | Đơn vị | Số | Đơn giá | Thành tiền |\n"
      "| T | dịch vụ |  | tính | lượng |  |  |\n"
      "| 1 | Bút bi | Xanh | Cái | 10 | 5.000 | 50.000 |\n";
  const std::vector<RecognizedGoodsLine> lines = parse_goods_table(text);
  ASSERT_EQ(lines.size(), 1u);
  // "Quy cách" has a title of its own here, unlike the untitled column in GoodsRowsFromTableLines,
  // and its cell is still joined to the name.
  EXPECT_EQ(lines[0].name, "Bút bi Xanh");
  EXPECT_EQ(lines[0].unit, "Cái");
  EXPECT_EQ(lines[0].quantity, "10");
}

}  // namespace
}  // namespace sokara::documents

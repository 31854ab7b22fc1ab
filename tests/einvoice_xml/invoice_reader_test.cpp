// The streaming read of an e-invoice: refusals with their exact texts, and what each member takes from the file.
#include "einvoice_xml/invoice_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice_xml/fixture_files.h"
#include "records/record_text.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::einvoice_xml {
namespace {

using sokara::testing::einvoice_fixture;

// A minimal unsigned invoice whose DLHDon content is `body` (and whose HDon tail after DLHDon is `tail`).
std::string invoice_with(const std::string& body, const std::string& tail = "",
                         const std::string& dlhdon_attributes = " Id=\"A1\"") {
  // With the default attributes `body` starts at byte 60: 38 for the declaration, 6 for the HDon
  // tag and 16 for the DLHDon tag. Byte positions in the expected refusals rest on this, so a
  // change to the prefix shifts them. `dlhdon_attributes` brings its own leading blank.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><HDon><DLHDon" + dlhdon_attributes + ">" + body + "</DLHDon>" +
         tail + "</HDon>";
}

// ASCII text as UTF-16 little-endian, as a Windows tool may save it.
std::string utf16le(const std::string& ascii) {
  // Each character becomes two bytes, itself and then a zero, which is right for ASCII only. No
  // byte-order mark is written; a case that wants one puts it in front.
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Every member of a record but its hash, as one comparable text.
std::string parsed_invoice_fields(ParsedInvoice invoice) {
  // The parameter is a copy, so clearing the hash leaves the caller's record as it was. The hash
  // has to go because it differs between inputs that otherwise read the same.
  invoice.sha256.clear();
  return records::write_record_json(invoice);
}

// One row of the table. `name` becomes part of the test's name, so it must be unique and hold
// letters, digits or underscores only; `message` is compared whole, not searched for.
struct Refusal {
  std::string name;
  std::string xml;
  std::string message;
};
// GoogleTest finds this by the argument's namespace, so it must stay beside Refusal. It prints the
// short name in place of the raw XML, which may hold zero bytes or invalid UTF-8.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class Refusals : public ::testing::TestWithParam<Refusal> {};

// Runs once for each row of the table below.
TEST_P(Refusals, ExactMessage) {
  auto invoice = verify_invoice_xml(GetParam().xml);
  // A document that is read by mistake stops the test here, before its error is asked for.
  ASSERT_FALSE(invoice.ok());
  EXPECT_EQ(invoice.error(), GetParam().message);
}

// One text answers several causes: a prefix bound to another URI, one bound nowhere, and a
// namespace-less Signature with content.
const std::string kNotXmldsig = "Phần chữ ký chứa Signature không thuộc namespace XMLDSig";

// Positions are zero-based byte offsets. MismatchedEndTag points at the end tag, 60 + 9 = 69, past
// the TTChung tag; NulInValue at 60 + 16 + 2 = 78, past two tags and "12"; Truncated at 31, the
// length of the whole input. The DTD cases show that the search ignores letter case and also looks
// inside comments and attribute values. In EnvelopeWithTwoInvoices three invoices are written but
// two counted, as the self-closing one is left out.
INSTANTIATE_TEST_SUITE_P(
    EinvoiceXml, Refusals,
    ::testing::Values(
        Refusal{"NotUtf8", invoice_with("<TTChung><SHDon>\xC3\x28</SHDon></TTChung>"), "XML phải dùng UTF-8"},
        Refusal{"DoctypeLowerCaseInComment", "<!-- <!doctype x> -->" + invoice_with(""),
                "XML chứa DTD/ENTITY không được phép"},
        Refusal{"EntityInAttribute", invoice_with("", "", " Id=\"A1\" x=\"<!Entity\""),
                "XML chứa DTD/ENTITY không được phép"},
        Refusal{"MismatchedEndTag", invoice_with("<TTChung></TTC>"),
                "XML không well-formed: thẻ đóng </TTC> không khớp thẻ mở <TTChung> (vị trí byte 69)"},
        Refusal{"Truncated", "<HDon><DLHDon Id=\"A1\"><TTChung>",
                "XML không well-formed: hết dữ liệu khi thẻ <TTChung> chưa được đóng (vị trí byte 31)"},
        Refusal{"EnvelopeWithoutDLieu", "<TDiep><HDon><DLHDon Id=\"A1\"></DLHDon></HDon></TDiep>",
                "XML phải chứa đúng một HDon/DLHDon, tìm thấy 0"},
        Refusal{"EnvelopeWithTwoInvoices",
                "<TDiep><DLieu><HDon><DLHDon Id=\"A1\"/></HDon><HDon><DLHDon Id=\"A2\"></DLHDon></HDon>"
                "<HDon><DLHDon Id=\"A3\"></DLHDon></HDon></DLieu></TDiep>",
                "XML phải chứa đúng một HDon/DLHDon, tìm thấy 2"},
        Refusal{"OtherWrapper", "<Goi><DLieu><HDon><DLHDon Id=\"A1\"></DLHDon></HDon></DLieu></Goi>",
                "XML phải chứa đúng một HDon/DLHDon, tìm thấy 0"},
        Refusal{"TwoInvoices", invoice_with("", "<DLHDon Id=\"A2\"></DLHDon>"),
                "XML phải chứa đúng một HDon/DLHDon, tìm thấy 2"},
        Refusal{"SelfClosingInvoiceNotCounted", "<HDon><DLHDon Id=\"A1\"/></HDon>",
                "XML phải chứa đúng một HDon/DLHDon, tìm thấy 0"},
        Refusal{"NoId", invoice_with("", "", ""), "DLHDon thiếu thuộc tính Id để ràng buộc chữ ký"},
        Refusal{"BlankId", invoice_with("", "", " Id=\" \t\""), "DLHDon thiếu thuộc tính Id để ràng buộc chữ ký"},
        Refusal{"UpperCaseIdIsNotTheId", invoice_with("", "", " ID=\"A1\" id=\"A1\""),
                "DLHDon thiếu thuộc tính Id để ràng buộc chữ ký"},
        Refusal{"UndefinedEntityInText", invoice_with("<NDHDon><NBan><Ten>A&nbsp;B</Ten></NBan></NDHDon>"),
                "Tham chiếu thực thể không được hỗ trợ trong XML: &nbsp;"},
        Refusal{"BadReferenceInId", invoice_with("", "", " Id=\"&#xD800;\""),
                "Tham chiếu ký tự không hợp lệ trong XML: &#xD800;"},
        // A Signature is in XML Signature by the URI its prefix is bound to in scope (signature_test.cpp holds the
        // forms that are): a prefix bound elsewhere, bound nowhere, or bound again to another URI is not.
        Refusal{"PrefixBoundToAnotherUri",
                invoice_with("", "<DSCKS><NBan><ds:Signature xmlns:ds=\"urn:other\"></ds:Signature></NBan></DSCKS>"),
                kNotXmldsig},
        Refusal{"UndeclaredPrefix", invoice_with("", "<DSCKS><NBan><ds:Signature></ds:Signature></NBan></DSCKS>"),
                kNotXmldsig},
        Refusal{"PrefixBoundAgainBelow",
                invoice_with("",
                             "<DSCKS xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><NBan xmlns:ds=\"urn:other\">"
                             "<ds:Signature></ds:Signature></NBan></DSCKS>"),
                kNotXmldsig},
        Refusal{"DefaultNamespaceUndeclaredBelow",
                invoice_with("",
                             "<DSCKS xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><NBan xmlns=\"\"><Signature>"
                             "<SignedInfo/></Signature></NBan></DSCKS>"),
                kNotXmldsig},
        Refusal{"SelfClosingUnderDefaultNamespace",
                invoice_with("", "<DSCKS xmlns=\"urn:other\"><NBan><Signature/></NBan></DSCKS>"), kNotXmldsig},
        // An empty namespace-less placeholder is passed over; one with content is not a placeholder.
        Refusal{"PlaceholderWithElement",
                invoice_with("", "<DSCKS><NBan><Signature><SignedInfo/></Signature></NBan></DSCKS>"), kNotXmldsig},
        Refusal{"PlaceholderWithText", invoice_with("", "<DSCKS><NBan><Signature> x </Signature></NBan></DSCKS>"),
                kNotXmldsig},
        Refusal{"PlaceholderWithCData",
                invoice_with("", "<DSCKS><NBan><Signature><![CDATA[]]></Signature></NBan></DSCKS>"), kNotXmldsig},
        // Characters XML 1.0 does not allow, raw or as references; UTF-16 without a byte-order mark.
        Refusal{"NulInValue",
                invoice_with(std::string("<TTChung><SHDon>12\0"
                                         "3</SHDon></TTChung>",
                                         36)),
                "XML không well-formed: ký tự điều khiển U+0000 không được phép trong XML (vị trí byte 78)"},
        Refusal{"ControlCharacterInAttribute", invoice_with("", "", " Id=\"A\x01\""),
                "XML không well-formed: ký tự điều khiển U+0001 không được phép trong XML (vị trí byte 57)"},
        Refusal{"NonCharacter", invoice_with("<TTChung><SHDon>\xEF\xBF\xBF</SHDon></TTChung>"),
                "XML không well-formed: ký tự U+FFFF không được phép trong XML (vị trí byte 76)"},
        Refusal{"ControlCharacterReference", invoice_with("<TTChung><SHDon>1&#x1B;</SHDon></TTChung>"),
                "Tham chiếu ký tự không hợp lệ trong XML: &#x1B;"},
        Refusal{"Utf16WithoutByteOrderMark", utf16le(invoice_with("<TTChung><SHDon>1</SHDon></TTChung>")),
                "XML phải dùng UTF-8"},
        Refusal{"Utf16WithByteOrderMark", "\xFF\xFE" + utf16le(invoice_with("<TTChung><SHDon>1</SHDon></TTChung>")),
                "XML phải dùng UTF-8"},
        Refusal{"WrongNamespace", invoice_with("", "<DSCKS><NBan><Signature xmlns=\"urn:other\"/></NBan></DSCKS>"),
                kNotXmldsig},
        Refusal{"UndecodableAttributeInsideSignature",
                invoice_with("",
                             "<DSCKS><NBan><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                             "<Reference URI=\"#a&bad;\"/></SignedInfo></Signature></NBan></DSCKS>"),
                "Tham chiếu thực thể không được hỗ trợ trong XML: &bad;"}),
    [](const auto& info) { return info.param.name; });

// The limit is inclusive: exactly 20971520 bytes (20 * 1024 * 1024) are read, and one more is
// refused.
TEST(EinvoiceXml, SizeLimitCountsEveryByte) {
  const std::string base = invoice_with("<TTChung><SHDon>7</SHDon></TTChung>");
  const std::size_t limit = 20971520;
  // Padding inside a comment: the whole file is exactly at the limit, then one byte over it.
  const std::string padded = base + "<!--" + std::string(limit - base.size() - 7, 'x') + "-->";
  // Checks the padding sum first, so that a slip there does not look like a fault of the reader.
  ASSERT_EQ(padded.size(), limit - 0);
  auto at_limit = verify_invoice_xml(padded);
  ASSERT_OK(at_limit);
  EXPECT_EQ(at_limit->invoice_no, "7");
  // A blank after the root element is well-formed XML, so size is the only ground for refusal.
  auto over = verify_invoice_xml(padded + " ");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "XML vượt giới hạn 20 MB");

  // The same limit has to hold when the bytes come from a file, with the same text.
  sokara::testing::TempDir dir;
  const auto file = dir.path() / "big.xml";
  sokara::testing::put(file, padded + " ");
  auto from_file = parse_invoice_xml(file);
  ASSERT_FALSE(from_file.ok());
  EXPECT_EQ(from_file.error(), "XML vượt giới hạn 20 MB");
  // A missing file comes back as a failed result; its wording is left open here.
  EXPECT_FALSE(parse_invoice_xml(dir.path() / "missing.xml").ok());
}

// The expected values are those invoice_xml writes for a default InvoiceTemplate. A change to that
// template needs a new fixture and new values here.
TEST(EinvoiceXml, ReadsTheSignedFixture) {
  auto invoice = parse_invoice_xml(sokara::testing::einvoice_fixture_path("signed_sha256.xml"));
  ASSERT_OK(invoice);
  const ParsedInvoice& p = *invoice;
  EXPECT_EQ(p.parser_version, "1");
  EXPECT_EQ(p.document_id, "ID_HD_0001");
  EXPECT_EQ(p.version, "2.1.0");
  EXPECT_EQ(p.invoice_type, "Hóa đơn giá trị gia tăng");
  EXPECT_EQ(p.template_code, "1");
  EXPECT_EQ(p.serial, "C25TAA");
  EXPECT_EQ(p.invoice_no, "1234");
  EXPECT_EQ(p.issue_date, "2025-01-15");
  EXPECT_EQ(p.currency, "VND");
  EXPECT_EQ(p.exchange_rate, "1");
  EXPECT_EQ(p.payment_method, "TM/CK");
  EXPECT_EQ(p.provider_tax_code, "0100109106");
  // MCCQT stands beside DLHDon, not inside it, so this also shows that the reader goes on after
  // the invoice data ends.
  EXPECT_EQ(p.tax_authority_code, "00A1B2C3D4E5F6A7B8C9D0E1F2");
  EXPECT_EQ(p.seller.name, "Công ty TNHH Mẫu Sokara");
  EXPECT_EQ(p.seller.tax_code, "0312345678");
  EXPECT_EQ(p.seller.address, "1 Lê Lợi, Quận 1, TP. Hồ Chí Minh");
  EXPECT_EQ(p.buyer.tax_code, "0109876543");
  // Stops before items[0] is touched when the list is short.
  ASSERT_EQ(p.items.size(), 5u);
  const InvoiceLine& first = p.items[0];
  EXPECT_EQ(first.nature, "1");
  EXPECT_EQ(first.line_no, "1");
  EXPECT_EQ(first.code, "HH001");
  EXPECT_EQ(first.name, "Hàng hóa mẫu số 1 & phụ kiện");
  EXPECT_EQ(first.unit, "Cái");
  EXPECT_EQ(first.quantity, "2");
  EXPECT_EQ(first.unit_price, "50000");
  EXPECT_EQ(first.discount_rate, "0");
  EXPECT_EQ(first.discount_amount, "0");
  EXPECT_EQ(first.amount, "100000");
  EXPECT_EQ(first.tax_rate, "10%");
  ASSERT_EQ(p.tax_summaries.size(), 1u);
  EXPECT_EQ(p.tax_summaries[0].tax_rate, "10%");
  // Compared with the invoice totals and not with literals: there is one tax rate, so its row must
  // carry the whole subtotal and the whole tax.
  EXPECT_EQ(p.tax_summaries[0].taxable_amount, p.subtotal);
  EXPECT_EQ(p.tax_summaries[0].tax_amount, p.tax_total);
  EXPECT_EQ(p.discount_total, "0");
  EXPECT_EQ(p.amount_in_words, "Số tiền viết bằng chữ");
  EXPECT_TRUE(p.validation.structurally_valid);
  EXPECT_TRUE(p.validation.business_valid);
  // The status text itself says that business rules were checked and that no XSD was available.
  EXPECT_EQ(p.validation.schema_status, "profile_2_1_business_rules_checked_xsd_unavailable");
}

// The hash is over the bytes as received, while the parser starts after the marks.
TEST(EinvoiceXml, ByteOrderMarksAreSkippedButHashed) {
  const std::string xml = invoice_with("<TTChung><SHDon>9</SHDon></TTChung>");
  auto plain = verify_invoice_xml(xml);
  // Two UTF-8 marks in a row, six bytes, are both skipped.
  auto marked = verify_invoice_xml("\xEF\xBB\xBF\xEF\xBB\xBF" + xml);
  ASSERT_TRUE(plain.ok() && marked.ok());
  EXPECT_EQ(marked->invoice_no, "9");
  // 32 bytes of SHA-256 written as hexadecimal digits.
  EXPECT_EQ(plain->sha256.size(), 64u);
  EXPECT_NE(plain->sha256, marked->sha256);
  // SHA-256 of these bytes as sha256sum gives it.
  EXPECT_EQ(verify_invoice_xml("<HDon><DLHDon Id=\"x\"></DLHDon></HDon>")->sha256,
            "61a950fd8ccacb2ca80778cb97aba7ced236ab4201cc1c50cd0323114a6ddf39");
}

TEST(EinvoiceXml, ExtractionRules) {
  // Mixes prefixed and plain element names in one document: both are matched by the name after the
  // prefix. Repeated, nested and self-closing elements each exercise one rule checked below.
  const std::string xml =
      "<p:HDon xmlns:p=\"urn:x\"><p:DLHDon p:Id=\" A1 \" ID=\"other\">"
      "<p:TTChung><p:SHDon>1</p:SHDon><p:SHDon>2</p:SHDon><p:KHHDon><![CDATA[C25]]></p:KHHDon>"
      "<p:NLap> 2025-01-02 <!-- c --> </p:NLap></p:TTChung>"
      "<NDHDon><NBan><Ten>A</Ten></NBan>"
      "<DSHHDVu><HHDVu><THHDVu>first</THHDVu><THHDVu>second</THHDVu><TTKhac><TTin><TSuat>5%</TSuat></TTin></TTKhac>"
      "</HHDVu><HHDVu/><HHDVu><STT>2</STT></HHDVu></DSHHDVu>"
      "<TToan><THTTLTSuat><LTSuat><TSuat>8%</TSuat><ThTien>10</ThTien><TThue>0.8</TThue></LTSuat>"
      "<LTSuat/></THTTLTSuat></TToan></NDHDon>"
      "</p:DLHDon><MCCQT>M1</MCCQT></p:HDon>";
  auto invoice = verify_invoice_xml(xml);
  ASSERT_OK(invoice);
  const ParsedInvoice& p = *invoice;
  EXPECT_EQ(p.document_id, " A1 ");  // a prefixed Id counts; its blanks stay
  EXPECT_EQ(p.invoice_no, "1");      // the first of two wins for header members
  EXPECT_EQ(p.serial, "C25");        // CDATA is character data like any text
  // The blanks around the date and the comment after it are dropped, unlike those of the Id above.
  EXPECT_EQ(p.issue_date, "2025-01-02");
  EXPECT_EQ(p.tax_authority_code, "M1");
  ASSERT_EQ(p.items.size(), 2u);         // a self-closing HHDVu adds no line
  EXPECT_EQ(p.items[0].name, "second");  // inside a line the last text wins
  EXPECT_EQ(p.items[0].tax_rate, "5%");  // at any depth below the line
  // A member absent from the line stays the empty text and is no error.
  EXPECT_EQ(p.items[0].amount, "");
  // The third HHDVu written, now at index 1, since the self-closing one between them left no
  // entry.
  EXPECT_EQ(p.items[1].line_no, "2");
  // The self-closing LTSuat is left out in the same way.
  ASSERT_EQ(p.tax_summaries.size(), 1u);
  EXPECT_EQ(p.tax_summaries[0].tax_amount, "0.8");
  EXPECT_TRUE(p.signatures.empty());
}

// A missing signature is neither a refusal nor a business rule failure: the list of signatures is
// just empty.
TEST(EinvoiceXml, UnsignedInvoiceHasNoSignatureFindings) {
  auto invoice = verify_invoice_xml(einvoice_fixture("unsigned.xml"));
  ASSERT_OK(invoice);
  EXPECT_TRUE(invoice->signatures.empty());
  EXPECT_TRUE(invoice->validation.business_valid);
  EXPECT_EQ(invoice->items.size(), 5u);
}

TEST(EinvoiceXml, ValuesAreTheWholeCharacterDataOfTheirElement) {
  // What canonical form (and so the signature) sees: text and CDATA joined, comments and instructions left out,
  // references decoded; the result trimmed.
  const std::string xml = invoice_with(
      "<TTChung><SHDon>12<!-- ghi chú -->34</SHDon><KHHDon> C25<![CDATA[T&A]]>A <?pi x?></KHHDon>"
      "<NLap><![CDATA[ 2025-01-15 ]]></NLap></TTChung>"
      "<NDHDon><NBan><Ten>A &amp; <!---->B</Ten><MST><!---->0312345678<!----></MST></NBan>"
      "<DSHHDVu><HHDVu><ThTien>100<![CDATA[000]]></ThTien><THHDVu>x<Ghi>chen</Ghi>y</THHDVu></HHDVu></DSHHDVu>"
      "<TToan><TgTTTBSo>858<!---->000</TgTTTBSo><THTTLTSuat><LTSuat><TThue>7<!---->8</TThue></LTSuat></THTTLTSuat>"
      "</TToan></NDHDon>");
  auto invoice = verify_invoice_xml(xml);
  ASSERT_OK(invoice);
  // The comment splits the number into two runs of text, 12 and 34, which must be joined; taking
  // one run alone would give a wrong invoice number.
  EXPECT_EQ(invoice->invoice_no, "1234");
  // Three pieces are joined, " C25", "T&A" and "A ", and then trimmed. The ampersand is literal
  // inside CDATA.
  EXPECT_EQ(invoice->serial, "C25T&AA");
  // Trimming also applies to blanks that come from CDATA.
  EXPECT_EQ(invoice->issue_date, "2025-01-15");
  // Trimming comes after joining: the blank before the comment is inside the value and stays,
  // giving "A & B".
  EXPECT_EQ(invoice->seller.name, "A & B");
  EXPECT_EQ(invoice->seller.tax_code, "0312345678");
  EXPECT_EQ(invoice->grand_total, "858000");
  ASSERT_EQ(invoice->items.size(), 1u);
  EXPECT_EQ(invoice->items[0].amount, "100000");
  EXPECT_EQ(invoice->items[0].name, "xy");  // its own character data, around a child element
  ASSERT_EQ(invoice->tax_summaries.size(), 1u);
  EXPECT_EQ(invoice->tax_summaries[0].tax_amount, "78");
}

// The envelope holds a TTChung with PBan, MST and SHDon of its own, the same names as in an
// invoice. Reading by name alone, without the path, would take those values.
TEST(EinvoiceXml, TransmissionEnvelopeIsReadLikeItsInvoice) {
  const std::string inner =
      "<HDon><DLHDon Id=\"A1\"><TTChung><SHDon>77</SHDon></TTChung><NDHDon><NBan><MST>0104831030-091</MST></NBan>"
      "<DSHHDVu><HHDVu><STT>1</STT></HHDVu></DSHHDVu></NDHDon></DLHDon><MCCQT Id=\"M\">CQT1</MCCQT></HDon>";
  auto invoice =
      verify_invoice_xml("<TDiep><TTChung><PBan>2.0.0</PBan><MST>0100231226</MST><SHDon>0</SHDon></TTChung><DLieu>" +
                         inner + "</DLieu></TDiep>");
  ASSERT_OK(invoice);
  // The bare invoice is the yardstick: wrapped and unwrapped must give the same record.
  auto plain = verify_invoice_xml(inner);
  ASSERT_OK(plain);
  EXPECT_EQ(invoice->document_id, "A1");
  EXPECT_EQ(invoice->invoice_no, "77");  // the envelope's own TTChung is not the invoice's
  // The invoice has no PBan; 2.0.0 here would mean that the envelope's value had leaked in.
  EXPECT_EQ(invoice->version, "");
  EXPECT_EQ(invoice->tax_authority_code, "CQT1");
  EXPECT_EQ(invoice->seller.tax_code, "0104831030-091");
  EXPECT_EQ(invoice->items.size(), 1u);
  // Compares all other members at once. The hash is left out because the envelope adds bytes to
  // the file.
  EXPECT_EQ(parsed_invoice_fields(*invoice), parsed_invoice_fields(*plain));
}

TEST(EinvoiceXml, EmptyNamespaceLessSignaturePlaceholdersArePassedOver) {
  // Three forms count as empty: self-closing, blanks only under an undeclared default namespace,
  // and a bare pair of tags with an Id. The Placeholder rows of the refusal table hold the
  // opposite cases.
  auto invoice = verify_invoice_xml(invoice_with(
      "<TTChung><SHDon>1</SHDon></TTChung>",
      "<DSCKS><NBan><Signature /></NBan><NMua><Signature xmlns=\"\">\n  </Signature></NMua><CQT><Signature Id=\"x\">"
      "</Signature></CQT></DSCKS>"));
  ASSERT_OK(invoice);
  EXPECT_TRUE(invoice->signatures.empty());
  EXPECT_EQ(invoice->invoice_no, "1");
  // Beside a real signature: the tree does not list a placeholder either, so the counts agree.
  std::string xml = einvoice_fixture("signed_sha256.xml");
  // 13 is the length of the replaced text, 7 for NMua and 6 for CQT. If the fixture lacks that
  // text, replace throws. The edit is outside DLHDon and the seller's Signature, so the signed
  // bytes do not change.
  xml.replace(xml.find("<NMua/><CQT/>"), 13, "<NMua><Signature /></NMua><CQT><Signature/></CQT>");
  auto signed_invoice = verify_invoice_xml(xml);
  ASSERT_OK(signed_invoice);
  ASSERT_EQ(signed_invoice->signatures.size(), 1u);
  // The signature still computes as valid; the status keeps that apart from trust in the
  // certificate, which is a test one.
  EXPECT_EQ(signed_invoice->signatures[0].mathematical_status, "valid_untrusted_certificate");
}

// Each count goes one past its limit: 100001 goods lines, 1001 tax rows, 1001 signatures.
TEST(EinvoiceXml, RecordSizeLimits) {
  // Start and end tags are written out because a self-closing HHDVu or LTSuat adds no record and
  // would not count. The largest case has 100001 * 15 bytes, about 1.5 MB, so the 20 MB limit does
  // not come into play.
  const auto repeated = [](const std::string& unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
  };
  const struct {
    std::string body;
    std::string tail;
    std::string refusal;  // empty: read
  } cases[] = {
      {"<NDHDon><DSHHDVu>" + repeated("<HHDVu></HHDVu>", 100'001) + "</DSHHDVu></NDHDon>", "",
       "Hóa đơn có hơn 100000 dòng hàng hóa, vượt giới hạn đọc"},
      {"<NDHDon><TToan><THTTLTSuat>" + repeated("<LTSuat></LTSuat>", 1'001) + "</THTTLTSuat></TToan></NDHDon>", "",
       "Hóa đơn có hơn 1000 dòng tổng hợp theo thuế suất, vượt giới hạn đọc"},
      {"", repeated("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"></Signature>", 1'001),
       "XML có hơn 1000 chữ ký, vượt giới hạn đọc"},
  };
  for (const auto& c : cases) {
    // Signatures go into the tail, after DLHDon, and the other two kinds into the invoice body.
    auto invoice = verify_invoice_xml(invoice_with(c.body, c.tail));
    // A document that is read yields the empty text, so a missing refusal shows up as a plain
    // mismatch and the remaining cases still run.
    EXPECT_EQ(invoice.ok() ? std::string() : invoice.error(), c.refusal);
  }
}

}  // namespace
}  // namespace sokara::einvoice_xml

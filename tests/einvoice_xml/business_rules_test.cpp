// The offline business rules, the seller-certificate comparison, the number reading and the schema status.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "einvoice_xml/invoice_checks.h"

namespace sokara::einvoice_xml {
namespace {

// A complete invoice whose totals agree: lines 100 and 200, subtotal 300, tax 30, payable 330.
ParsedInvoice complete_invoice() {
  // Each test starts from this invoice and changes only what it needs, so an unexpected error
  // comes from that change. Amounts are text, as read from the XML, and the rules have to turn
  // them into numbers themselves. Changing one total usually means changing another to keep the
  // remaining rules quiet.
  ParsedInvoice p;
  p.version = "2.1.0";
  p.serial = "C25TAA";
  p.invoice_no = "1";
  p.issue_date = "2025-01-15";
  p.seller = {"Công ty A", "0312345678", ""};
  p.items.resize(2);
  p.items[0].amount = "100";
  p.items[1].amount = "200";
  p.subtotal = "300";
  p.tax_total = "30";
  p.grand_total = "330";
  return p;
}

// The edit is applied to the complete invoice before the check. The errors are the full expected
// list in order, so an extra, absent or reordered message fails the case.
struct RuleCase {
  std::string name;
  std::function<void(ParsedInvoice&)> edit;
  std::vector<std::string> errors;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. It must stay in
// the namespace of RuleCase, or the printer falls back to a dump of the object's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class BusinessRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(BusinessRules, Errors) {
  ParsedInvoice p = complete_invoice();
  GetParam().edit(p);
  check_business_rules(p);
  EXPECT_EQ(p.validation.errors, GetParam().errors);
  // The flag must agree with the list: true exactly when no error is expected.
  EXPECT_EQ(p.validation.business_valid, GetParam().errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EinvoiceXml, BusinessRules,
    ::testing::Values(RuleCase{"Complete", [](ParsedInvoice&) {}, {}},
                      RuleCase{"AllRequiredMissing",
                               [](ParsedInvoice& p) {
                                 // Everything is dropped, then the seller's name is set to a blank
                                 // and a no-break space, which must count as missing. The expected
                                 // list has only the missing fields: an empty tax code is not also
                                 // reported as malformed, and absent totals are not compared.
                                 p = ParsedInvoice{};
                                 p.seller.name = " \u00A0";
                               },
                               {"Thiếu trường bắt buộc: Phiên bản", "Thiếu trường bắt buộc: Ký hiệu",
                                "Thiếu trường bắt buộc: Số hóa đơn", "Thiếu trường bắt buộc: Ngày lập",
                                "Thiếu trường bắt buộc: MST người bán", "Thiếu trường bắt buộc: Tên người bán",
                                "Thiếu trường bắt buộc: Tổng thanh toán"}},
                      RuleCase{"TaxCodeWithLetter",
                               [](ParsedInvoice& p) { p.seller.tax_code = "03123A5678"; },
                               {"MST người bán không đúng định dạng"}},
                      RuleCase{"BranchTaxCodeForm", [](ParsedInvoice& p) { p.seller.tax_code = "0312345678-001"; }, {}},
                      RuleCase{"LineSumWithinOne",
                               [](ParsedInvoice& p) {
                                 // The lines add up to 300 against a subtotal of 301, and a
                                 // difference of exactly 1 is accepted. The payable amount moves
                                 // along, 301 + 30 = 331, so that the other rule has nothing to
                                 // report.
                                 p.subtotal = "301";
                                 p.grand_total = "331";
                               },
                               {}},
                      RuleCase{"LineSumOffByTwo",
                               [](ParsedInvoice& p) {
                                 // Here the difference is 302 - 300 = 2, beyond the tolerance.
                                 // Payable is kept consistent at 302 + 30 = 332, which leaves the
                                 // line sum as the one error.
                                 p.subtotal = "302";
                                 p.grand_total = "332";
                               },
                               {"Tổng dòng hàng 300 không khớp tiền trước thuế 302"}},
                      RuleCase{"LineSumFraction",
                               [](ParsedInvoice& p) {
                                 // The exponent form is read as a number: 100.5 + 1000000 =
                                 // 1000100.5, and the message has to show that sum in plain digits
                                 // with its fraction. Payable agrees, 1000 + 100 = 1100.
                                 p.items[0].amount = "100.5";
                                 p.items[1].amount = "1e6";
                                 p.subtotal = "1000";
                                 p.tax_total = "100";
                                 p.grand_total = "1100";
                               },
                               {"Tổng dòng hàng 1000100.5 không khớp tiền trước thuế 1000"}},
                      RuleCase{"UnreadableLineLeftOut",
                               [](ParsedInvoice& p) {
                                 // With a comma the amount is not a number, so the line is left
                                 // out of the sum and not reported. What remains is 200, equal to
                                 // the subtotal, and 200 + 30 = 230.
                                 p.items[0].amount = "1,000";
                                 p.subtotal = "200";
                                 p.grand_total = "230";
                               },
                               {}},
                      RuleCase{"PayableWithinOne",
                               [](ParsedInvoice& p) {
                                 // With no lines the sum is 0 and is still compared with the
                                 // subtotal, hence the error. Payable is 1101 against 1000 + 100 =
                                 // 1100, a difference of 1, so it adds no second error.
                                 p.items.clear();
                                 p.subtotal = "1000";
                                 p.tax_total = "100";
                                 p.grand_total = "1101";
                               },
                               {"Tổng dòng hàng 0 không khớp tiền trước thuế 1000"}},
                      RuleCase{"PayableOffByTwo",
                               [](ParsedInvoice& p) { p.grand_total = "332"; },
                               {"Tổng thanh toán không khớp tiền trước thuế + thuế - chiết khấu"}},
                      RuleCase{"DiscountSubtracted",
                               [](ParsedInvoice& p) {
                                 // The discount is written as a positive amount and taken off: 300
                                 // + 30 - 30 = 300. The line rule ignores it, since the lines
                                 // still match the subtotal of 300.
                                 p.discount_total = "30";
                                 p.grand_total = "300";
                               },
                               {}},
                      RuleCase{"ThousandsSeparatorsDisableRules",
                               [](ParsedInvoice& p) {
                                 // Neither text reads as a number, one for its two dots and the
                                 // other for its commas. The comparisons that need them are
                                 // skipped, and since the fields are filled in, they are not
                                 // reported as missing either.
                                 p.subtotal = "1.000.000";
                                 p.grand_total = "1,100,000";
                               },
                               {}},
                      RuleCase{"SingleThousandsDotReadsAsOne",
                               [](ParsedInvoice& p) {
                                 // A single dot is a decimal point, so the subtotal is 1 and not a
                                 // thousand. Payable is then 1000 against 1 + 0, an error, while
                                 // the empty line sum of 0 is within 1 of the subtotal and stays
                                 // silent.
                                 p.items.clear();
                                 p.subtotal = "1.000";
                                 p.tax_total = "0";
                                 p.grand_total = "1000";
                               },
                               {"Tổng thanh toán không khớp tiền trước thuế + thuế - chiết khấu"}}),
    [](const auto& info) { return info.param.name; });

// Numbers are written with the shortest digits that read back as the same double, and without an
// exponent even at 1e21. The sum 0.1 + 0.2 therefore keeps its trailing 4 and is not rounded to
// 0.3.
TEST(EinvoiceXml, NumberWriting) {
  EXPECT_EQ(format_invoice_number(1000000), "1000000");
  EXPECT_EQ(format_invoice_number(1000.5), "1000.5");
  EXPECT_EQ(format_invoice_number(1e21), "1000000000000000000000");
  EXPECT_EQ(format_invoice_number(0.1 + 0.2), "0.30000000000000004");
}

// The certificate subject is left empty, so the tax code is looked for in the signature's own
// subject text.
InvoiceSignature seller_signature(const std::string& subject) {
  InvoiceSignature s;
  s.role = "seller";
  s.subject = subject;
  return s;
}

// The tax code is found whatever the letter case of the label and the blanks between the digits. A
// head office code of ten digits does not stand in for a branch code of thirteen, and a subject
// without any code counts as a mismatch.
TEST(EinvoiceXml, SellerCertificateMustHoldTheTaxCode) {
  const struct {
    std::string name, tax_code, subject;
    bool matches;
  } cases[] = {
      {"Plain", "0312345678", "CN=Cong ty A, UID=MST:0312345678", true},
      {"BlanksInsideSubject", "0312345678", "uid=mst: 0312 345 678", true},
      // A branch code is compared the same way on both sides, with or without its "-".
      {"BranchCertificateWithDash", "0104831030-091", "UID=MST:0104831030-091", true},
      {"BranchCertificateWithoutDash", "0104831030-091", "UID=MST:0104831030091", true},
      {"HeadOfficeCertificateForBranch", "0104831030-091", "UID=MST:0104831030", false},
      {"Absent", "0312345678", "CN=Cong ty A", false},
      {"EmptySubject", "0312345678", "", false},
  };
  for (const auto& c : cases) {
    ParsedInvoice p = complete_invoice();
    p.seller.tax_code = c.tax_code;
    // Two equal seller signatures show that each one is checked, not just the first: each gets its
    // own warning, and the invoice gets one for each.
    p.signatures = {seller_signature(c.subject), seller_signature(c.subject)};
    p.signatures.push_back(InvoiceSignature{});  // a signature of another role is never compared
    p.signatures.back().role = "tax_authority";
    check_business_rules(p);
    const std::vector<std::string> sig_warnings =
        c.matches ? std::vector<std::string>{}
                  : std::vector<std::string>{"MST trong chứng thư không khớp MST người bán"};
    EXPECT_EQ(p.signatures[0].warnings, sig_warnings) << c.name;
    EXPECT_EQ(p.signatures[1].warnings, sig_warnings) << c.name;
    EXPECT_TRUE(p.signatures[2].warnings.empty()) << c.name;
    // The complete invoice brings no warnings of its own, so the count is 0, or 2 for the two
    // mismatched signatures.
    EXPECT_EQ(p.validation.warnings.size(), c.matches ? 0u : 2u) << c.name;
    // The list is empty when the codes match, so its first element may be read only in the other
    // case.
    if (!c.matches) {
      EXPECT_EQ(p.validation.warnings[0], "Chứng thư chữ ký người bán không chứa MST hóa đơn");
    }
  }
}

TEST(EinvoiceXml, SignaturesNamedByTheirCertificates) {
  // Seller 0312345678, buyer 0109876543. The certificate that verified a signature decides over its subject text.
  const struct {
    // Block is the role given before the check, and role is the one expected after it. Certificate
    // is the subject of the certificate that verified the signature; when it is empty, the plain
    // subject text is used.
    std::string name, block, subject, certificate, role;
    std::vector<std::string> warnings;
  } cases[] = {
      {"BuyerByItsCertificate", "buyer", "UID=MST:0109876543", "", "buyer", {}},
      {"SellerMovedToTheBuyer",
       "buyer",
       "UID=MST:0312345678",
       "",
       "seller",
       {"MST trong chứng thư không khớp MST người mua",
        "Chữ ký đặt ở phần người mua nhưng chứng thư mang MST 0312345678 của người bán: là chữ ký người bán"}},
      {"BuyerMovedToTheSeller",
       "seller",
       "",
       "VN,CONG TY B,MST:0109876543",
       "buyer",
       {"MST trong chứng thư không khớp MST người bán",
        "Chữ ký đặt ở phần người bán nhưng chứng thư mang MST 0109876543 của người mua: là chữ ký người mua"}},
      {"SubjectTextOverruled",
       "buyer",
       "UID=MST:0109876543",
       "MST:0312345678",
       "seller",
       {"MST trong chứng thư không khớp MST người mua",
        "Chữ ký đặt ở phần người mua nhưng chứng thư mang MST 0312345678 của người bán: là chữ ký người bán"}},
      {"NeitherParty", "buyer", "UID=MST:0100000000", "", "buyer", {"MST trong chứng thư không khớp MST người mua"}},
      {"SellerInTheTaxAuthoritysBlock",
       "tax_authority",
       "",
       "MST:0312345678",
       "seller",
       {"Chữ ký đặt ở phần cơ quan thuế nhưng chứng thư mang MST 0312345678 của người bán: là chữ ký người bán"}},
      {"TaxAuthority", "tax_authority", "CN=TONG CUC THUE", "", "tax_authority", {}},
  };
  for (const auto& c : cases) {
    ParsedInvoice p = complete_invoice();
    // The complete invoice has no buyer tax code. Without this one a certificate could not be
    // recognised as the buyer's.
    p.buyer.tax_code = "0109876543";
    InvoiceSignature sig;
    sig.role = c.block;
    sig.subject = c.subject;
    sig.certificate_subject = c.certificate;
    p.signatures = {sig};
    check_business_rules(p);
    // The check rewrites the role in place, and only when the code belongs to the other party. In
    // NeitherParty the code matches nobody, so the role stays "buyer" and just the mismatch is
    // reported.
    EXPECT_EQ(p.signatures[0].role, c.role) << c.name;
    // Order matters: first the mismatch with the party of the block, then the note that the
    // signature belongs to another party. A signature moved out of the tax authority's block gets
    // only the note, as that block has no party code to compare.
    EXPECT_EQ(p.signatures[0].warnings, c.warnings) << c.name;
  }
  // A buyer without a tax code (a person) has nothing to compare: the block's role stays.
  ParsedInvoice person = complete_invoice();
  InvoiceSignature sig;
  sig.role = "buyer";
  // The subject carries no tax code at all. With a buyer tax code on the invoice this would be a
  // mismatch; without one it must not raise a warning.
  sig.subject = "CN=Nguyen Van A";
  person.signatures = {sig};
  check_business_rules(person);
  EXPECT_EQ(person.signatures[0].role, "buyer");
  EXPECT_TRUE(person.signatures[0].warnings.empty());
}

TEST(EinvoiceXml, TradeDiscountsLowerTheGoodsTotalAndNotesAddNothing) {
  // Goods 100 and 200, a trade discount of 30 (TChat 3, written unsigned as the format writes it, or negative as some
  // sellers write it) and a note with a stray amount (TChat 4): the goods total is 270 either way.
  for (const std::string written : {"30", "-30", "+30"}) {
    ParsedInvoice p = complete_invoice();
    // Growing the list keeps the two goods lines of 100 and 200 and adds two blank ones for the
    // discount and the note.
    p.items.resize(4);
    p.items[2].nature = "3";
    // The sign must not matter: 30, -30 and +30 each lower the total, 100 + 200 - 30 = 270. Adding
    // a negative amount as written would work for -30 alone, and subtracting it as written would
    // raise the total to 330.
    p.items[2].amount = written;
    p.items[3].nature = "4";
    p.items[3].amount = "5";
    p.subtotal = "270";
    p.tax_total = "27";
    p.grand_total = "297";
    check_business_rules(p);
    EXPECT_EQ(p.validation.errors, std::vector<std::string>{}) << written;
    // 330 is what the lines would give if the discount were added. Payable follows, 330 + 27 =
    // 357, so that only the line rule can object.
    p.subtotal = "330";
    p.grand_total = "357";
    // The same invoice is checked again. The first run left no errors, so the list now holds just
    // those of this run.
    check_business_rules(p);
    EXPECT_EQ(p.validation.errors, std::vector<std::string>{"Tổng dòng hàng 270 không khớp tiền trước thuế 330"})
        << written;
  }
}

// The schema status depends on the version text alone; the other fields stay empty here. Even the
// version whose layout is checked carries a warning, so that a reader does not take the result for
// a validation against the official schema.
TEST(EinvoiceXml, SchemaStatus) {
  ParsedInvoice v21;
  v21.version = "2.1.0";
  set_schema_status(v21);
  EXPECT_EQ(v21.validation.schema_status, "profile_2_1_business_rules_checked_xsd_unavailable");
  EXPECT_EQ(v21.validation.warnings,
            std::vector<std::string>{
                "Đã kiểm tra bố cục hóa đơn theo phiên bản 2.1.0 và các quy tắc nghiệp vụ ngay trên máy; chưa đối "
                "chiếu với lược đồ chính thức của cơ quan thuế"});
  ParsedInvoice v20;
  v20.version = "2.0.0";
  set_schema_status(v20);
  EXPECT_EQ(v20.validation.schema_status, "not_checked");
  EXPECT_EQ(v20.validation.warnings,
            std::vector<std::string>{"Hóa đơn phiên bản 2.0.0: chưa có lược đồ chính thức để đối chiếu"});
  // With an empty version the warning has its own wording, instead of the 2.0.0 sentence with a
  // gap where the number belongs.
  ParsedInvoice none;
  set_schema_status(none);
  EXPECT_EQ(none.validation.warnings,
            std::vector<std::string>{"Hóa đơn không ghi phiên bản: chưa có lược đồ chính thức để đối chiếu"});
}

}  // namespace
}  // namespace sokara::einvoice_xml

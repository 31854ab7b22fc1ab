// Signed e-invoices whose trade-discount lines (TChat 3) the seller wrote unsigned or already negative, signed at
// test time by xmlsec1: in the invoice-documents workbook each signature's verdict is xmlsec1's, a discount is
// taken off whichever sign it was written with (shown negative, the lines adding up to the total before tax as the
// file writes it), and only a discount changed after signing brings the line-sum finding.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "documents/invoice_documents_workbook.h"
#include "einvoice_xml/invoice_fixture.h"
#include "support/child_process.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::documents {
namespace {

using namespace sokara::testing;

// The total before tax as the signed file writes it, read with a pattern rather than the reader under test.
double written_subtotal(const std::string& xml) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(xml, m, std::regex("<TgTCThue>(-?[0-9]+)</TgTCThue>"))) << xml;
  return m.empty() ? 0 : std::stod(m[1].str());
}

struct DiscountCase {
  std::string name;
  std::vector<std::string> discounts;  // as written in the file
  bool changed_after_signing = false;  // the first discount's amount altered once signed
};

TEST(SignedDiscounts, TakenOffWhicheverSignTheyAreWrittenWith) {
  ASSERT_TRUE(program_on_path("xmlsec1")) << "xmlsec1 is not installed (scripts/install-deps.sh installs it)";
  const std::vector<DiscountCase> cases = {
      DiscountCase{"WrittenUnsigned", {"100000"}},
      DiscountCase{"WrittenNegative", {"-100000"}},
      DiscountCase{"BothSignsOnOneInvoice", {"-100000", "25000"}},
      DiscountCase{"NegativeChangedAfterSigning", {"-100000"}, true},
  };
  TempDir dir;
  const SigningIdentity seller = make_signing_identity(dir.path(), "0312345678");
  std::vector<InvoiceDocumentRef> refs;
  std::vector<bool> xmlsec1_accepts;
  std::vector<double> subtotals;
  for (const DiscountCase& c : cases) {
    InvoiceTemplate t;
    t.discounts = c.discounts;
    std::string log;
    std::string xml = sign_with_xmlsec1(invoice_xml(t), seller, dir.path(), &log);
    ASSERT_FALSE(xml.empty()) << c.name << "\n" << log;
    subtotals.push_back(written_subtotal(xml));
    if (c.changed_after_signing) {
      const std::string written = "<ThTien>" + c.discounts.front() + "</ThTien>";
      const std::string changed = replace_first(xml, written, "<ThTien>-10000</ThTien>");
      ASSERT_NE(changed, xml) << c.name;
      xml = changed;
    }
    xmlsec1_accepts.push_back(xmlsec1_verifies(xml, dir.path()));
    const auto file = dir.path() / (c.name + ".xml");
    put(file, xml);
    refs.push_back({c.name, c.name + ".xml", file});
  }

  const auto out = dir.path() / "invoices.xlsx";
  auto result = export_invoice_documents_excel(refs, out);
  ASSERT_OK(result);
  ASSERT_EQ(result->exported_invoice_count, cases.size());
  const XlsxBook book = read_xlsx(out);
  const XlsxSheet& list = book.sheet("Danh sách hóa đơn");
  const XlsxSheet& detail = book.sheet("Chi tiết hàng hóa");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const DiscountCase& c = cases[i];
    const std::string row = std::to_string(i + 2);
    EXPECT_EQ(list.text("T" + row) == "seller: valid_untrusted_certificate/embedded_certificate_not_trusted",
              xmlsec1_accepts[i])
        << c.name << ": " << list.text("T" + row);
    EXPECT_EQ(xmlsec1_accepts[i], !c.changed_after_signing) << c.name;
    const std::string warnings = list.text("U" + row);
    EXPECT_EQ(warnings.find("Tổng dòng hàng") != std::string::npos, c.changed_after_signing)
        << c.name << ": " << warnings;
    EXPECT_EQ(warnings.find("Tổng thanh toán không khớp"), std::string::npos) << c.name << ": " << warnings;

    double sum = 0;
    std::vector<std::string> discounts_shown;
    for (std::uint32_t r = 2; r <= detail.last_row(); ++r) {
      if (detail.text("A" + std::to_string(r)) != c.name) continue;
      const std::string amount = detail.text("I" + std::to_string(r));
      sum += std::stod(amount);
      if (detail.text("E" + std::to_string(r)) == "Chiết khấu thương mại") discounts_shown.push_back(amount);
    }
    if (c.changed_after_signing) continue;
    EXPECT_DOUBLE_EQ(sum, subtotals[i]) << c.name;
    std::vector<std::string> expected;
    for (const std::string& d : c.discounts) expected.push_back("-" + std::to_string(std::llabs(std::stoll(d))));
    EXPECT_EQ(discounts_shown, expected) << c.name;
  }
}

}  // namespace
}  // namespace sokara::documents

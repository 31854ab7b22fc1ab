// Agreement with an independent implementation: invoices signed at test time by Debian's xmlsec1 with each supported
// canonicalisation and RSA method are accepted by both `xmlsec1 --verify` and the reader, and the same invoices
// with changed content are rejected by both.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "einvoice_xml/invoice_fixture.h"
#include "einvoice_xml/invoice_reader.h"
#include "support/child_process.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::einvoice_xml {
namespace {

using namespace sokara::testing;

struct Variant {
  std::string name;
  std::string c14n;
  std::string method;
  std::string digest;
  bool enveloped = true;
};
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class Xmlsec1Agreement : public ::testing::TestWithParam<Variant> {
 protected:
  static void SetUpTestSuite() {
    if (!program_on_path("xmlsec1")) return;
    dir_ = new TempDir();
    identity_ = new SigningIdentity(make_signing_identity(dir_->path(), "0312345678"));
  }
  static void TearDownTestSuite() {
    delete identity_;
    delete dir_;
    identity_ = nullptr;
    dir_ = nullptr;
  }
  static TempDir* dir_;
  static SigningIdentity* identity_;
};
TempDir* Xmlsec1Agreement::dir_ = nullptr;
SigningIdentity* Xmlsec1Agreement::identity_ = nullptr;

TEST_P(Xmlsec1Agreement, AcceptsWhatXmlsec1AcceptsAndRejectsChangedContent) {
  ASSERT_TRUE(identity_) << "xmlsec1 is not installed (scripts/install-deps.sh installs it)";
  const Variant& v = GetParam();
  InvoiceTemplate t;
  t.lines = 7;
  t.signature.c14n = v.c14n;
  t.signature.method = v.method;
  t.signature.digest = v.digest;
  t.signature.enveloped = v.enveloped;
  // A namespace in scope but unused and a comment inside the signed data: inclusive and exclusive canonicalisation
  // treat the first differently, and a same-document reference leaves the second out.
  std::string xml = replace_first(invoice_xml(t), "<HDon>", "<HDon xmlns:inv=\"http://example.invalid/hoadon\">");
  xml = replace_first(xml, "<NDHDon>", "<NDHDon><!-- ghi chú -->");

  std::string log;
  const std::string signed_xml = sign_with_xmlsec1(xml, *identity_, dir_->path(), &log);
  ASSERT_FALSE(signed_xml.empty()) << log;
  ASSERT_TRUE(xmlsec1_verifies(signed_xml, dir_->path(), &log)) << log;
  auto ours = verify_invoice_xml(signed_xml);
  ASSERT_OK(ours);
  ASSERT_EQ(ours->signatures.size(), 1u);
  EXPECT_EQ(ours->signatures[0].mathematical_status, "valid_untrusted_certificate")
      << ::testing::PrintToString(ours->signatures[0].warnings);
  EXPECT_EQ(ours->signatures[0].trust_status, "embedded_certificate_not_trusted");

  const std::string changed = replace_first(signed_xml, "<DGia>50000</DGia>", "<DGia>5000</DGia>");
  ASSERT_NE(changed, signed_xml);
  EXPECT_FALSE(xmlsec1_verifies(changed, dir_->path()));
  auto ours_changed = verify_invoice_xml(changed);
  ASSERT_OK(ours_changed);
  EXPECT_EQ(ours_changed->signatures[0].mathematical_status, "invalid");
  const std::vector<std::string>& warnings = ours_changed->signatures[0].warnings;  // after the SHA-1 one, if any
  EXPECT_EQ(std::vector<std::string>(warnings.end() - std::min<std::size_t>(2, warnings.size()), warnings.end()),
            (std::vector<std::string>{"Có Reference/DigestValue không hợp lệ",
                                      "Reference \"#ID_HD_0001\" (dữ liệu hóa đơn DLHDon) có DigestValue không khớp: "
                                      "phần này đã bị thay đổi sau khi ký"}));
}

constexpr const char* kC14nWithComments = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
constexpr const char* kExcC14n = "http://www.w3.org/2001/10/xml-exc-c14n#";
constexpr const char* kExcC14nWithComments = "http://www.w3.org/2001/10/xml-exc-c14n#WithComments";
constexpr const char* kC14n11 = "http://www.w3.org/2006/12/xml-c14n11";
constexpr const char* kC14n11WithComments = "http://www.w3.org/2006/12/xml-c14n11#WithComments";

INSTANTIATE_TEST_SUITE_P(
    EinvoiceXml, Xmlsec1Agreement,
    ::testing::Values(Variant{"C14n10RsaSha256", kC14n10, kRsaSha256, kSha256},
                      Variant{"C14n10WithComments", kC14nWithComments, kRsaSha256, kSha256},
                      Variant{"ExclusiveC14n", kExcC14n, kRsaSha256, kSha256},
                      Variant{"ExclusiveC14nWithComments", kExcC14nWithComments, kRsaSha256, kSha256},
                      Variant{"C14n11", kC14n11, kRsaSha256, kSha256},
                      Variant{"C14n11WithComments", kC14n11WithComments, kRsaSha256, kSha256},
                      Variant{"RsaSha1", kC14n10, kRsaSha1, kSha1},
                      Variant{"RsaSha224", kC14n10, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha224",
                              "http://www.w3.org/2001/04/xmldsig-more#sha224"},
                      Variant{"RsaSha384", kC14n10, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384",
                              "http://www.w3.org/2001/04/xmldsig-more#sha384"},
                      Variant{"RsaSha512", kExcC14n, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
                              "http://www.w3.org/2001/04/xmlenc#sha512"},
                      Variant{"WithoutEnvelopedTransform", kC14n10, kRsaSha256, kSha256, false}),
    [](const auto& info) { return info.param.name; });

// The text of the Signature element whose Id is `id` (written with `prefix`), as it stands in `xml`.
std::string signature_element(const std::string& xml, const std::string& prefix, const std::string& id) {
  const std::string open = "<" + (prefix.empty() ? "" : prefix + ":") + "Signature";
  const std::string close = "</" + (prefix.empty() ? "" : prefix + ":") + "Signature>";
  const std::size_t marker = xml.find("Id=\"" + id + "\"");
  const std::size_t start = marker == std::string::npos ? marker : xml.rfind(open, marker);
  const std::size_t end = start == std::string::npos ? start : xml.find(close, start);
  if (end == std::string::npos) return {};
  return xml.substr(start, end + close.size() - start);
}

// The seller's and the buyer's signatures, each signed by `xmlsec1 --sign` with its own certificate (the seller's
// holds 0312345678, the buyer's 0109876543), in the default namespace and with the "ds" prefix; then forged (a price
// changed after signing), moved into each other's block, and both. Each signature's verdict is xmlsec1's, and its role
// is the party its certificate names, wherever it stands.
TEST(EinvoiceXml, PartiesSignaturesAgreeWithXmlsec1WhateverThePrefixAndPlace) {
  ASSERT_TRUE(program_on_path("xmlsec1")) << "xmlsec1 is not installed (scripts/install-deps.sh installs it)";
  TempDir dir;
  const SigningIdentity seller = make_signing_identity(dir.path(), "0312345678");
  const SigningIdentity buyer = make_signing_identity(dir.path(), "0109876543", "CONG TY CP KHACH HANG", "buyer");
  for (const std::string prefix : {"", "ds"}) {
    InvoiceTemplate t;
    t.signature.prefix = prefix;
    std::string xml = invoice_xml(t);
    // The buyer's template: the seller's with Ids of its own and the buyer's certificate subject, under NMua.
    const std::size_t from = xml.find("<DSCKS><NBan>") + std::string("<DSCKS><NBan>").size();
    std::string buyer_template = xml.substr(from, xml.find("</NBan>", from) - from);
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"SellerSignature", "BuyerSignature"},
             {"SigningTimeObject", "BuyerSigningTimeObject"},
             {"Id=\"SigningTime\"", "Id=\"BuyerSigningTime\""},
             {"URI=\"#SigningTime\"", "URI=\"#BuyerSigningTime\""},
             {certificate_subject("0312345678"),
              "UID=MST:0109876543,CN=CONG TY CP KHACH HANG (chung thu thu nghiem),O=CONG TY CP KHACH HANG,C=VN"}}) {
      buyer_template = replace_first(replace_first(buyer_template, a, b), a, b);
    }
    xml = replace_first(xml, "<NMua/>", "<NMua>" + buyer_template + "</NMua>");
    std::string log;
    std::string signed_xml = sign_with_xmlsec1(xml, seller, dir.path(), &log, "SellerSignature");
    ASSERT_FALSE(signed_xml.empty()) << log;
    signed_xml = sign_with_xmlsec1(signed_xml, buyer, dir.path(), &log, "BuyerSignature");
    ASSERT_FALSE(signed_xml.empty()) << log;

    const std::string seller_sig = signature_element(signed_xml, prefix, "SellerSignature");
    const std::string buyer_sig = signature_element(signed_xml, prefix, "BuyerSignature");
    ASSERT_FALSE(seller_sig.empty() || buyer_sig.empty()) << signed_xml;
    std::string swapped = replace_first(signed_xml, seller_sig, "@SELLER@");
    swapped = replace_first(replace_first(swapped, buyer_sig, seller_sig), "@SELLER@", buyer_sig);
    const auto forged = [](const std::string& text) {
      return replace_first(text, "<DGia>50000</DGia>", "<DGia>5000</DGia>");
    };
    const struct {
      std::string name, xml;
      bool swapped;
    } variants[] = {{"Signed", signed_xml, false},
                    {"Forged", forged(signed_xml), false},
                    {"Swapped", swapped, true},
                    {"ForgedSwapped", forged(swapped), true}};
    for (const auto& v : variants) {
      const std::string name = (prefix.empty() ? "default namespace " : "prefix ds ") + v.name;
      auto ours = verify_invoice_xml(v.xml);
      ASSERT_OK(ours) << name;
      ASSERT_EQ(ours->signatures.size(), 2u) << name;
      // In document order: the signature in NBan first.
      const InvoiceSignature& of_seller = ours->signatures[v.swapped ? 1 : 0];
      const InvoiceSignature& of_buyer = ours->signatures[v.swapped ? 0 : 1];
      for (const auto& [id, sig, role] :
           {std::tuple{"SellerSignature", &of_seller, "seller"}, std::tuple{"BuyerSignature", &of_buyer, "buyer"}}) {
        const bool xmlsec1 = xmlsec1_verifies(v.xml, dir.path(), &log, id);
        EXPECT_EQ(sig->mathematical_status == "valid_untrusted_certificate", xmlsec1)
            << name << " " << id << ": " << sig->mathematical_status << "\n"
            << log;
        EXPECT_EQ(sig->role, role) << name << " " << id << ::testing::PrintToString(sig->warnings);
      }
      EXPECT_EQ(forged(signed_xml) == v.xml || forged(swapped) == v.xml, of_seller.mathematical_status == "invalid")
          << name;
    }
  }
}

TEST(EinvoiceXml, Xmlsec1VerdictsOnCommittedFixtures) {
  ASSERT_TRUE(program_on_path("xmlsec1")) << "xmlsec1 is not installed (scripts/install-deps.sh installs it)";
  TempDir dir;
  const struct {
    std::string file;
    bool xmlsec1_accepts;
    std::string ours;  // mathematical status, or the refusal
  } cases[] = {
      {"signed_sha256.xml", true, "valid_untrusted_certificate"},
      {"signed_sha1.xml", true, "valid_untrusted_certificate"},
      {"signed_unbound.xml", true, "valid_but_not_bound_to_invoice"},
      {"tampered_data.xml", false, "invalid"},
      {"tampered_signature_value.xml", false, "invalid"},
      {"wrapped_duplicate_id.xml", false, "error"},
      {"wrapped_moved_original.xml", false, "valid_but_not_bound_to_invoice"},
      // The namespace is its URI, whatever the prefix: the "ds" form xmlsec1 writes verifies as the default one.
      {"signed_prefixed_signature.xml", true, "valid_untrusted_certificate"},
  };
  for (const auto& c : cases) {
    const std::string xml = [&] {
      auto bytes = read_file(std::filesystem::path(SOKARA_SOURCE_DIR) / "tests/fixtures/einvoice_xml" / c.file);
      return bytes ? *bytes : std::string();
    }();
    std::string log;
    EXPECT_EQ(xmlsec1_verifies(xml, dir.path(), &log), c.xmlsec1_accepts) << c.file << "\n" << log;
    auto ours = verify_invoice_xml(xml);
    EXPECT_EQ(ours ? ours->signatures.at(0).mathematical_status : ours.error(), c.ours) << c.file;
  }
}

// The reader keeps the keys it built for the next invoices of the same signer. Two sellers' invoices, each signed by
// `xmlsec1 --sign` with its own key, read in turn with each other's certificates swapped in: a key kept from one
// invoice never verifies a signature made with the other key, and each verdict is xmlsec1's.
TEST(EinvoiceXml, AKeyKeptFromAnEarlierInvoiceVerifiesOnlyItsOwnSignatures) {
  ASSERT_TRUE(program_on_path("xmlsec1")) << "xmlsec1 is not installed (scripts/install-deps.sh installs it)";
  TempDir dir;
  const SigningIdentity first = make_signing_identity(dir.path(), "0312345678");
  const SigningIdentity second = make_signing_identity(dir.path(), "0109876543", "CONG TY CP KHAC", "second");
  std::string log;
  const std::string by_first = sign_with_xmlsec1(invoice_xml({}), first, dir.path(), &log);
  ASSERT_FALSE(by_first.empty()) << log;
  const std::string by_second = sign_with_xmlsec1(invoice_xml({}), second, dir.path(), &log);
  ASSERT_FALSE(by_second.empty()) << log;
  const auto certificate = [](const std::string& xml) {
    const std::size_t start = xml.find("<X509Certificate>");
    return start == std::string::npos ? std::string() : xml.substr(start, xml.find("</X509Certificate>") - start);
  };
  ASSERT_FALSE(certificate(by_first).empty() || certificate(by_first) == certificate(by_second));
  const std::string second_under_first_key = replace_first(by_second, certificate(by_second), certificate(by_first));
  const std::string first_under_second_key = replace_first(by_first, certificate(by_first), certificate(by_second));
  const struct {
    std::string name, xml;
    bool valid;
  } reads[] = {{"FirstSigner", by_first, true},
               {"SecondSigner", by_second, true},
               {"SecondWithTheFirstsCertificate", second_under_first_key, false},
               {"FirstWithTheSecondsCertificate", first_under_second_key, false},
               {"FirstSignerAgain", by_first, true},
               {"SecondSignerAgain", by_second, true},
               {"SecondWithTheFirstsCertificateAgain", second_under_first_key, false}};
  for (const auto& r : reads) {
    EXPECT_EQ(xmlsec1_verifies(r.xml, dir.path(), &log), r.valid) << r.name << "\n" << log;
    auto ours = verify_invoice_xml(r.xml);
    ASSERT_OK(ours) << r.name;
    ASSERT_EQ(ours->signatures.size(), 1u) << r.name;
    EXPECT_EQ(ours->signatures[0].mathematical_status, r.valid ? "valid_untrusted_certificate" : "invalid") << r.name;
  }
}

}  // namespace
}  // namespace sokara::einvoice_xml

// Signature verdicts on invoices signed by xmlsec1 (committed fixtures) and on variants edited from them.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "core/base64.h"
#include "einvoice_xml/fixture_files.h"
#include "einvoice_xml/invoice_reader.h"
#include "einvoice_xml/xml_dom.h"
#include "einvoice_xml/xml_signature.h"
#include "support/result_assert.h"

namespace sokara::einvoice_xml {
namespace {

using sokara::testing::einvoice_fixture;

// One row of the verdict table: the document to verify and the exact outcome expected. Warnings
// are compared as a whole list, so their order and wording count, and an empty list means no
// warning at all.
struct Verdict {
  std::string name;
  std::string xml;
  std::string mathematical_status;
  std::string trust_status;
  std::vector<std::string> warnings;
};
// Keeps the whole invoice text out of GoogleTest's messages; the case name is enough to find the
// row.
void PrintTo(const Verdict& c, std::ostream* os) { *os << c.name; }

// Changes the first occurrence only and works on its own copy of the text. If the searched text is
// gone from the fixture, the check reports it and the text comes back unchanged, so a stale edit
// does not go unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The method URI lies inside SignedInfo, so swapping it also changes signed bytes. The cases built
// on this still expect "error" and not "invalid": the method has to be refused by name before the
// signature value is judged.
std::string with_method(const std::string& uri) {
  return replaced(einvoice_fixture("signed_sha256.xml"), "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", uri);
}

// Everything up to the end of the first certificate, then that certificate again, then the rest.
// KeyInfo thus holds two X509Certificate elements, and as KeyInfo is not signed, the signature
// stays valid.
std::string with_certificate_twice() {
  const std::string xml = einvoice_fixture("signed_sha256.xml");
  const std::size_t start = xml.find("<X509Certificate>");
  const std::size_t end = xml.find("</X509Certificate>") + std::string("</X509Certificate>").size();
  return xml.substr(0, end) + xml.substr(start, end - start) + xml.substr(end);
}

// The fixture with its X509Data replaced by the certificate's key as an RSAKeyValue.
std::string with_rsa_key_value() {
  const std::string pem = einvoice_fixture("seller_cert.pem");
  // The memory BIO reads straight from the string's buffer without copying it, so the string must
  // outlive the BIO.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // A get0 call lends the key without giving up ownership: it must not be freed here, and the
  // certificate has to stay alive until both numbers are read.
  EVP_PKEY* key = cert ? X509_get0_pubkey(cert) : nullptr;
  // Starting from null makes OpenSSL allocate the numbers. They are then ours to free, and freeing
  // one that stayed null does nothing.
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  std::string value;
  if (key && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) &&
      EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e)) {
    const auto bytes = [](const BIGNUM* b) {
      // BN_num_bytes gives the length without leading zeros and BN_bn2bin writes the number high
      // byte first, which is the form XML Signature asks for. An exponent of 65537, for example,
      // becomes the bytes 01 00 01 and the text "AQAB".
      std::string out(static_cast<std::size_t>(BN_num_bytes(b)), '\0');
      BN_bn2bin(b, reinterpret_cast<unsigned char*>(out.data()));
      return base64_encode(out);
    };
    value = "<KeyValue><RSAKeyValue><Modulus>" + bytes(n) + "</Modulus><Exponent>" + bytes(e) +
            "</Exponent></RSAKeyValue></KeyValue>";
  }
  BN_free(n);
  BN_free(e);
  // Ends the life of the borrowed key too, so it comes after the last use of it.
  X509_free(cert);
  const std::string xml = einvoice_fixture("signed_sha256.xml");
  // The cut takes the whole X509Data element, tags included, and puts the key value in its place.
  // Had the key not been read, the value would be empty and the verdict case would fail for lack
  // of a key.
  const std::size_t start = xml.find("<X509Data>");
  const std::size_t end = xml.find("</X509Data>") + std::string("</X509Data>").size();
  return xml.substr(0, start) + value + xml.substr(end);
}

// Runs the table of Verdict rows further down; a new case needs only a new row there.
class SignatureVerdicts : public ::testing::TestWithParam<Verdict> {};

TEST_P(SignatureVerdicts, StatusesAndWarnings) {
  const Verdict& c = GetParam();
  auto invoice = verify_invoice_xml(c.xml);
  // A bad signature is not a failed call: even for a forged or tampered invoice the result is ok,
  // and the findings stand in the signature's statuses and warnings.
  ASSERT_OK(invoice);
  ASSERT_EQ(invoice->signatures.size(), 1u);
  const InvoiceSignature& sig = invoice->signatures[0];
  EXPECT_EQ(sig.role, "seller");
  // The two statuses go together in the table. A good signature bound to the invoice pairs with
  // "embedded_certificate_not_trusted", a good one not bound to it with "not_accepted", and
  // "invalid" or "error" with "not_verified".
  EXPECT_EQ(sig.mathematical_status, c.mathematical_status);
  EXPECT_EQ(sig.trust_status, c.trust_status);
  EXPECT_EQ(sig.warnings, c.warnings);
  // Signature outcomes never enter the business result.
  EXPECT_TRUE(invoice->validation.business_valid) << ::testing::PrintToString(invoice->validation.errors);
}

// Shared by the two rows that change the invoice data. The text names the failing reference and
// what it covers, so a reader learns which part was altered.
const std::string kInvoiceDataChanged =
    "Reference \"#ID_HD_0001\" (dữ liệu hóa đơn DLHDon) có DigestValue không khớp: phần này đã bị thay đổi sau khi "
    "ký";
// With the same Id on two elements a reference could mean either, so verification must stop with
// an error and not pick one of them.
const std::string kDuplicateId =
    "Không xác minh được XMLDSig: Id \"ID_HD_0001\" có ở 2 phần tử; không xác định được phần được ký";

// "invalid" means the checks ran and failed; "error" means they could not be carried out. A digest
// mismatch is reported without a word on SignatureValue, because the edits leave SignedInfo alone.
// TamperedSignedInfo is the reverse: the added Type attribute changes SignedInfo but neither
// referenced part, so only SignatureValue fails. The SHA-1 warning comes from the algorithm's name
// and so stands even where verification then gives up, as in the Hmac row, and it comes first.
INSTANTIATE_TEST_SUITE_P(
    EinvoiceXml, SignatureVerdicts,
    ::testing::Values(
        Verdict{"BoundSha256",
                einvoice_fixture("signed_sha256.xml"),
                "valid_untrusted_certificate",
                "embedded_certificate_not_trusted",
                {}},
        Verdict{"Sha1",
                einvoice_fixture("signed_sha1.xml"),
                "valid_untrusted_certificate",
                "embedded_certificate_not_trusted",
                {"Chữ ký sử dụng SHA-1 là thuật toán yếu"}},
        Verdict{"NotBound",
                einvoice_fixture("signed_unbound.xml"),
                "valid_but_not_bound_to_invoice",
                "not_accepted",
                {"Chữ ký không tham chiếu đúng DLHDon #ID_HD_0001"}},
        Verdict{"TamperedData",
                einvoice_fixture("tampered_data.xml"),
                "invalid",
                "not_verified",
                {"Có Reference/DigestValue không hợp lệ", kInvoiceDataChanged}},
        Verdict{"TamperedSignatureValue",
                einvoice_fixture("tampered_signature_value.xml"),
                "invalid",
                "not_verified",
                {"SignatureValue không hợp lệ"}},
        Verdict{"TamperedSignedProperty",
                replaced(einvoice_fixture("signed_sha256.xml"), "2025-01-15T10:30:00", "2025-01-16T10:30:00"),
                "invalid",
                "not_verified",
                {"Có Reference/DigestValue không hợp lệ",
                 "Reference \"#SigningTime\" (thời điểm ký trong chữ ký) có DigestValue không khớp: phần này đã bị "
                 "thay đổi sau khi ký"}},
        Verdict{"TamperedSignedInfo",
                replaced(einvoice_fixture("signed_sha256.xml"), "<Reference URI=\"#SigningTime\">",
                         "<Reference URI=\"#SigningTime\" Type=\"x\">"),
                "invalid",
                "not_verified",
                {"SignatureValue không hợp lệ"}},
        Verdict{"ReferencedIdMissing",
                replaced(einvoice_fixture("signed_sha256.xml"), "Id=\"SigningTime\"", "Id=\"Other\""),
                "invalid",
                "not_verified",
                {"Có Reference/DigestValue không hợp lệ",
                 "Reference \"#SigningTime\" không trỏ tới phần tử nào trong tài liệu"}},
        // Both parts changed: each failing reference is named.
        Verdict{"TamperedDataAndSignedProperty",
                replaced(einvoice_fixture("tampered_data.xml"), "2025-01-15T10:30:00", "2025-01-16T10:30:00"),
                "invalid",
                "not_verified",
                {"Có Reference/DigestValue không hợp lệ", kInvoiceDataChanged,
                 "Reference \"#SigningTime\" (thời điểm ký trong chữ ký) có DigestValue không khớp: phần này đã bị "
                 "thay đổi sau khi ký"}},
        // Signature wrapping: a forged HDon/DLHDon with the signed original moved aside is never valid.
        Verdict{"WrappedDuplicateId",
                einvoice_fixture("wrapped_duplicate_id.xml"),
                "error",
                "not_verified",
                {kDuplicateId}},
        Verdict{"WrappedMovedOriginal",
                einvoice_fixture("wrapped_moved_original.xml"),
                "valid_but_not_bound_to_invoice",
                "not_accepted",
                {"Chữ ký không tham chiếu đúng DLHDon #ID_HD_0001"}},
        Verdict{"Hmac",
                with_method("http://www.w3.org/2000/09/xmldsig#hmac-sha1"),
                "error",
                "not_verified",
                {"Chữ ký sử dụng SHA-1 là thuật toán yếu",
                 "Không xác minh được XMLDSig: phương thức ký http://www.w3.org/2000/09/xmldsig#hmac-sha1 cần khóa bí "
                 "mật, không lấy được từ KeyInfo"}},
        Verdict{"Ecdsa",
                with_method("http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256"),
                "error",
                "not_verified",
                {"Không xác minh được XMLDSig: phương thức ký http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256 "
                 "không được hỗ trợ"}},
        Verdict{"RsaPss",
                with_method("http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1"),
                "error",
                "not_verified",
                {"Không xác minh được XMLDSig: phương thức ký RSA-PSS "
                 "http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1 không được hỗ trợ"}},
        Verdict{"XsltTransformRefused",
                replaced(einvoice_fixture("signed_sha256.xml"),
                         "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>",
                         "<Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xslt-19991116\"/>"),
                "error",
                "not_verified",
                {"Không xác minh được XMLDSig: Transform http://www.w3.org/TR/1999/REC-xslt-19991116 không được hỗ "
                 "trợ"}},
        Verdict{"ExternalReferenceRefused",
                replaced(einvoice_fixture("signed_sha256.xml"), "URI=\"#SigningTime\"", "URI=\"http://127.0.0.1:1/x\""),
                "error",
                "not_verified",
                {"Không xác minh được XMLDSig: Reference trỏ ra ngoài tài liệu hoặc dùng XPointer không hỗ trợ: "
                 "http://127.0.0.1:1/x"}},
        Verdict{"NoKey",
                replaced(replaced(einvoice_fixture("signed_sha256.xml"), "<KeyInfo>", "<KeyInfoX>"), "</KeyInfo>",
                         "</KeyInfoX>"),
                "error",
                "not_verified",
                {"Không xác minh được XMLDSig: KeyInfo không chứa chứng thư hay khóa công khai RSA"}},
        // The bytes were checked as UTF-8 and are read as such whatever the declaration says; read as Latin-1 the
        // Vietnamese texts would canonicalise differently.
        Verdict{"DeclaredEncodingIgnored",
                replaced(einvoice_fixture("signed_sha256.xml"), "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\""),
                "valid_untrusted_certificate",
                "embedded_certificate_not_trusted",
                {}},
        Verdict{"CertificateChainInKeyInfo",
                with_certificate_twice(),
                "valid_untrusted_certificate",
                "embedded_certificate_not_trusted",
                {}},
        // Without X509Data there is no subject either, so the seller-certificate rule adds its warning.
        Verdict{"RsaKeyValueInsteadOfCertificate",
                with_rsa_key_value(),
                "valid_untrusted_certificate",
                "embedded_certificate_not_trusted",
                {"MST trong chứng thư không khớp MST người bán"}},
        Verdict{"SignedInfoMissing",
                replaced(replaced(einvoice_fixture("signed_sha256.xml"), "<SignedInfo>", "<SignedInfoX>"),
                         "</SignedInfo>", "</SignedInfoX>"),
                "error",
                "not_verified",
                {"Không parse được XMLDSig: Signature thiếu SignedInfo"}}),
    [](const auto& info) { return info.param.name; });

TEST(EinvoiceXml, SignatureCapturedDuringThePass) {
  auto invoice = verify_invoice_xml(einvoice_fixture("signed_sha256.xml"));
  ASSERT_OK(invoice);
  const InvoiceSignature& sig = invoice->signatures.at(0);
  // This is the labelled subject with UID first. The subject read from the certificate itself,
  // tested further down, has no labels and runs the other way, from country to UID.
  EXPECT_EQ(sig.subject,
            "UID=MST:0312345678,CN=CONG TY TNHH MAU SOKARA (chung thu thu nghiem),O=CONG TY TNHH MAU "
            "SOKARA,C=VN");
  EXPECT_EQ(sig.signing_time, "2025-01-15T10:30:00");
  EXPECT_EQ(sig.signature_algorithm, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
  // One entry for each reference in document order, with repeats kept: two references using
  // SHA-256 give the same URI twice. The list therefore lines up with reference_uris below.
  EXPECT_EQ(sig.digest_algorithms, (std::vector<std::string>{"http://www.w3.org/2001/04/xmlenc#sha256",
                                                             "http://www.w3.org/2001/04/xmlenc#sha256"}));
  EXPECT_EQ(sig.reference_uris, (std::vector<std::string>{"#ID_HD_0001", "#SigningTime"}));
  EXPECT_TRUE(sig.certificate_present);
  // Only the number of validation warnings is fixed here; the text is printed on failure. They are
  // kept apart from the signature's own warnings, which this fixture does not have.
  EXPECT_TRUE(invoice->validation.warnings.size() == 1) << ::testing::PrintToString(invoice->validation.warnings);
}

TEST(EinvoiceXml, RolesFollowTheSignaturePlaceAndItsCertificate) {
  // The seller's signature (its certificate holds the seller's tax code 0312345678) is the seller's wherever it is put
  // among the parties' blocks, and says where it stood; outside them its place names no one.
  const std::string base = einvoice_fixture("signed_sha256.xml");
  // The end of the seller's block up to the end of DSCKS. It is replaced as one piece so that the
  // closing tag changes together with the opening one.
  const std::string tail = "</NBan><NMua/><CQT/></DSCKS>";
  const std::string moved_note = "nhưng chứng thư mang MST 0312345678 của người bán: là chữ ký người bán";
  // One row for each place: the element that takes the signature, the role expected and the
  // warning on the odd place, empty where none is due.
  const struct {
    std::string place, role, warning;
  } cases[] = {{"NBan", "seller", ""},
               {"CQT", "seller", "Chữ ký đặt ở phần cơ quan thuế " + moved_note},
               {"NMua", "seller", "Chữ ký đặt ở phần người mua " + moved_note},
               {"Khac", "unknown", ""}};
  for (const auto& c : cases) {
    // For "CQT" the two replacements give <DSCKS><CQT>...</CQT><NMua/><CQT/></DSCKS>, with the
    // signature itself untouched. For "NBan" the opening tag stays the same and so does the
    // closing one, which makes that row the unmoved control.
    const std::string moved = replaced(base, "<DSCKS><NBan>", "<DSCKS><" + c.place + ">");
    auto invoice = verify_invoice_xml(replaced(moved, tail, "</" + c.place + "><NMua/><CQT/></DSCKS>"));
    ASSERT_OK(invoice);
    ASSERT_EQ(invoice->signatures.size(), 1u);
    const InvoiceSignature& sig = invoice->signatures[0];
    EXPECT_EQ(sig.role, c.role) << c.place;
    // The surrounding block is not among the signed parts, so a move leaves the mathematics
    // intact. This is why the place alone cannot be believed and the certificate has to decide the
    // role.
    EXPECT_EQ(sig.mathematical_status, "valid_untrusted_certificate") << c.place;
    // The buyer 0109876543 is not named by the seller's certificate: the move is warned of once more.
    const std::vector<std::string> expected =
        c.warning.empty()   ? std::vector<std::string>{}
        : c.place == "NMua" ? std::vector<std::string>{"MST trong chứng thư không khớp MST người mua", c.warning}
                            : std::vector<std::string>{c.warning};
    // The order matters: the tax code mismatch comes before the note on the place.
    EXPECT_EQ(sig.warnings, expected) << c.place;
  }
}

TEST(EinvoiceXml, TheSigningCertificatesSubjectIsReadFromTheCertificate) {
  // The test certificate's subject as OpenSSL made it (C, O, CN, UID), alone in KeyInfo and as a chain of two.
  const std::string expected =
      "VN,CONG TY TNHH MAU SOKARA,CONG TY TNHH MAU SOKARA (chung thu thu nghiem),MST:0312345678";
  // Both documents must give the same subject, so a second certificate in KeyInfo neither adds to
  // the text nor replaces it.
  for (const std::string& xml : {einvoice_fixture("signed_sha256.xml"), with_certificate_twice()}) {
    QuietLibxml2 quiet;
    // The element pointers taken below belong to the libxml2 tree, so the parsed document has to
    // stay in scope while they are used.
    auto dom = XmlDom::parse(xml);
    ASSERT_OK(dom);
    const std::vector<xmlNode*> elements = dom->signature_elements();
    ASSERT_EQ(elements.size(), 1u);
    auto read = read_signature(elements[0]);
    ASSERT_OK(read);
    EXPECT_EQ(signing_certificate_subject(*read), expected);
  }
  QuietLibxml2 quiet;
  auto dom = XmlDom::parse(with_rsa_key_value());
  ASSERT_OK(dom);
  // The pointer is copied out of a temporary list. That is fine because the node lives in the tree
  // and not in the list.
  auto keyless = read_signature(dom->signature_elements().at(0));
  ASSERT_OK(keyless);
  // A bare RSA key is still a readable signature; it only has no certificate, which shows as an
  // empty subject and not as a failure.
  EXPECT_EQ(signing_certificate_subject(*keyless), "");
}

TEST(EinvoiceXml, TheCertificateNotItsSubjectTextNamesTheParty) {
  // KeyInfo is outside what the signature covers: an X509SubjectName rewritten to the buyer's tax code makes the
  // seller's signature moved into the buyer's block no buyer's signature, its certificate says otherwise.
  std::string xml = einvoice_fixture("signed_sha256.xml");
  // After this edit the subject text names the buyer 0109876543, while the certificate beside it
  // still holds 0312345678.
  xml = replaced(xml, "UID=MST:0312345678", "UID=MST:0109876543");
  xml = replaced(xml, "<DSCKS><NBan>", "<DSCKS><NMua>");
  // Closes the renamed block and puts an empty NBan after it, so the document stays well formed
  // and still has a block for each party.
  xml = replaced(xml, "</NBan><NMua/>", "</NMua><NBan/>");
  auto invoice = verify_invoice_xml(xml);
  ASSERT_OK(invoice);
  ASSERT_EQ(invoice->signatures.size(), 1u);
  EXPECT_EQ(invoice->signatures[0].mathematical_status, "valid_untrusted_certificate");
  // The place and the subject text both say buyer, so "seller" can only have come from the
  // certificate.
  EXPECT_EQ(invoice->signatures[0].role, "seller");
}

// One way of writing the signature's namespace, with the number of signatures the reader should
// capture from it. The status is looked at only when that number is not zero.
struct NamespaceForm {
  std::string name;
  std::string xml;
  std::size_t captured;
  std::string mathematical_status;  // of the one captured
};
void PrintTo(const NamespaceForm& c, std::ostream* os) { *os << c.name; }

class SignatureNamespace : public ::testing::TestWithParam<NamespaceForm> {};

// Elements are to be recognised by namespace URI, so the prefix, or the level at which it is
// declared, must not change the outcome.
TEST_P(SignatureNamespace, IsTheUriWhateverThePrefix) {
  auto invoice = verify_invoice_xml(GetParam().xml);
  ASSERT_OK(invoice);
  ASSERT_EQ(invoice->signatures.size(), GetParam().captured);
  // With nothing captured there is no first signature to look at, and the count above was the
  // whole test.
  if (GetParam().captured == 0) return;
  EXPECT_EQ(invoice->signatures[0].role, "seller");
  EXPECT_EQ(invoice->signatures[0].mathematical_status, GetParam().mathematical_status)
      << ::testing::PrintToString(invoice->signatures[0].warnings);
}

// The committed fixture signed by xmlsec1 with the "ds" prefix, its declaration moved up to DSCKS, another prefix
// bound to the same URI, and the default namespace declared on an ancestor.
const std::string kPrefixed = einvoice_fixture("signed_prefixed_signature.xml");
// Starts with a space so that it can be appended directly to a tag name, and so that removing it
// leaves no gap behind.
const std::string kDeclaration = " xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";

// Moving a declaration to an ancestor keeps the signature valid, since canonical form writes the
// namespaces in scope at the top of the signed part wherever they were declared. The last two rows
// differ only in form: an empty signature with its own end tag is captured and ends in "error",
// while a self-closing one is not captured at all.
INSTANTIATE_TEST_SUITE_P(
    EinvoiceXml, SignatureNamespace,
    ::testing::Values(
        NamespaceForm{"PrefixDeclaredOnTheSignature", kPrefixed, 1, "valid_untrusted_certificate"},
        NamespaceForm{"PrefixDeclaredOnDscks",
                      replaced(replaced(kPrefixed, "<ds:Signature" + kDeclaration, "<ds:Signature"), "<DSCKS>",
                               "<DSCKS" + kDeclaration + ">"),
                      1, "valid_untrusted_certificate"},
        NamespaceForm{"DefaultNamespaceOnDscks",
                      replaced(replaced(einvoice_fixture("signed_sha256.xml"),
                                        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"", "<Signature"),
                               "<DSCKS>", "<DSCKS xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"),
                      1, "valid_untrusted_certificate"},
        NamespaceForm{
            "EmptyPrefixedSignature",
            replaced(einvoice_fixture("unsigned.xml"), "<NBan></NBan>",
                     "<NBan><x:Signature xmlns:x=\"http://www.w3.org/2000/09/xmldsig#\"></x:Signature></NBan>"),
            1, "error"},
        NamespaceForm{"SelfClosingPrefixedOpensNothing",
                      replaced(einvoice_fixture("unsigned.xml"), "<NBan></NBan>",
                               "<NBan><ds:Signature" + kDeclaration + "/></NBan>"),
                      0, ""}),
    [](const auto& info) { return info.param.name; });

TEST(EinvoiceXml, SignatureListedInTreeButNotCapturedIsACountMismatch) {
  // A prefixed signature outside DSCKS is passed over by the capture but listed by the tree.
  const std::string extra = "<Ngoai><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"/></Ngoai></HDon>";
  auto invoice = verify_invoice_xml(replaced(einvoice_fixture("signed_sha256.xml"), "</HDon>", extra));
  ASSERT_OK(invoice);
  // Only the signature in DSCKS is captured, while the tree holds two. Pairing them by position
  // could give one signature the other's verdict.
  ASSERT_EQ(invoice->signatures.size(), 1u);
  EXPECT_EQ(invoice->signatures[0].mathematical_status, "error");
  // The captured signature is sound by itself and still loses its verdict. The trust status is
  // "not_accepted" here, unlike the "not_verified" of the other errors.
  EXPECT_EQ(invoice->signatures[0].trust_status, "not_accepted");
  EXPECT_EQ(invoice->signatures[0].warnings,
            std::vector<std::string>{"Số lượng XMLDSig không khớp metadata; từ chối ghép chữ ký"});
}

TEST(EinvoiceXml, MarkupTheTreeRefusesBecomesADomError) {
  // An attribute without a value is passed over by the streaming reader but refused by the tree.
  auto invoice = verify_invoice_xml(replaced(einvoice_fixture("signed_sha256.xml"), "<NMua/>", "<NMua trong/>"));
  // The invoice is still returned, because the streaming pass got through the text; only the part
  // that needs the tree fails, and it says so on the signature.
  ASSERT_OK(invoice);
  const InvoiceSignature& sig = invoice->signatures.at(0);
  EXPECT_EQ(sig.mathematical_status, "error");
  EXPECT_EQ(sig.trust_status, "not_verified");
  ASSERT_EQ(sig.warnings.size(), 1u);
  // Only the start is compared, as the rest of the message depends on what the parser reports.
  EXPECT_TRUE(sig.warnings[0].starts_with("Không dựng được DOM để xác minh: ")) << sig.warnings[0];
}

// The fixture with `count` more copies of its invoice reference in SignedInfo.
std::string with_extra_invoice_references(std::string xml, int count) {
  const std::size_t start = xml.find("<Reference URI=\"#ID_HD_0001\">");
  // The search for the end tag begins at this reference, so it finds this one's end and not that
  // of another.
  const std::size_t end = xml.find("</Reference>", start) + std::string("</Reference>").size();
  const std::string reference = xml.substr(start, end - start);
  std::string copies;
  for (int i = 0; i < count; ++i) copies += reference;
  // The copies go directly behind the original, which keeps all references to the invoice together
  // and the one to the signing time last.
  return xml.insert(end, copies);
}

// Warnings of the first signature, for documents that must end in "error"; that status is checked
// here so the callers compare only the text.
std::vector<std::string> only_warnings(const Result<ParsedInvoice>& invoice) {
  EXPECT_OK(invoice) << (invoice.ok() ? "" : invoice.error());
  // The marker text makes the caller's comparison fail with something readable, where indexing an
  // empty list would be undefined.
  if (!invoice.ok() || invoice->signatures.empty()) return {"(no signature)"};
  EXPECT_EQ(invoice->signatures[0].mathematical_status, "error");
  return invoice->signatures[0].warnings;
}

TEST(EinvoiceXml, VerificationWorkIsBounded) {
  // The fixture already has two references, to the invoice data and to the signing time. With 31
  // copies added there are 33, one more than the 32 allowed.
  const std::string signed_xml = einvoice_fixture("signed_sha256.xml");
  // References per signature.
  EXPECT_EQ(only_warnings(verify_invoice_xml(with_extra_invoice_references(signed_xml, 31))),
            std::vector<std::string>{"Không parse được XMLDSig: SignedInfo có hơn 32 Reference"});
  // Canonical bytes per file: 31 references to invoice data of 64 KiB write more than the 1 MiB a small file has.
  const std::string padded =
      replaced(signed_xml, "<NDHDon>", "<NDHDon><Khac>" + std::string(64 * 1024, 'x') + "</Khac>");
  // Thirty copies give 32 references, just within that limit, so the byte limit is the one that
  // trips: 31 times 65,536 is 2,031,616 bytes against 1,048,576. The padding also spoils the
  // digest, but the limit is what must be reported.
  EXPECT_EQ(only_warnings(verify_invoice_xml(with_extra_invoice_references(padded, 30))),
            std::vector<std::string>{
                "Không xác minh được XMLDSig: dữ liệu chuẩn hóa vượt giới hạn 1048576 byte cho một tệp"});
  // Signatures per file.
  const std::size_t start = signed_xml.find("<Signature ");
  const std::size_t end = signed_xml.find("</Signature>") + std::string("</Signature>").size();
  std::string many = signed_xml;
  // Each copy is cut from the unchanged source and inserted at the end of the first signature, an
  // offset the insertions do not shift. Sixteen copies and the original make 17, one over the
  // limit.
  for (int i = 0; i < 16; ++i) many.insert(end, signed_xml.substr(start, end - start));
  auto crowded = verify_invoice_xml(many);
  ASSERT_OK(crowded);
  ASSERT_EQ(crowded->signatures.size(), 17u);
  // The last signature is checked because the limit concerns the whole file: the refusal has to
  // reach it as well.
  EXPECT_EQ(crowded->signatures[16].warnings,
            std::vector<std::string>{"Không xác minh được XMLDSig: tệp có 17 chữ ký, vượt giới hạn 16 chữ ký"});
  // The shape of the tree: attributes on one element (libxml2 compares each with the others).
  std::string attributes;
  // The names run from a0 to a256 and are all different, since a repeated attribute would make the
  // XML malformed and hide the limit behind another error.
  for (int i = 0; i < 257; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  EXPECT_EQ(
      only_warnings(verify_invoice_xml(replaced(signed_xml, "<NMua/>", "<NMua" + attributes + "/>"))),
      std::vector<std::string>{"Không dựng được DOM để xác minh: một phần tử có 257 thuộc tính, vượt giới hạn 256"});
}

TEST(EinvoiceXml, TreeShapeLimits) {
  // Values exactly at the limits pass; the checks below go one over. The fields are, in order,
  // nodes, attributes on one element, namespaces in scope, distinct names and lookup steps.
  EXPECT_TRUE(check_tree_shape({kMaxTreeNodes, kMaxTreeAttributesPerElement, kMaxTreeNamespacesInScope,
                                kMaxTreeDistinctNames, kMaxTreeNamespaceLookupSteps})
                  .ok());
  EXPECT_EQ(check_tree_shape({0, 0, 0, 0, kMaxTreeNamespaceLookupSteps + 1}).error(),
            "tài liệu có quá nhiều phần tử trong namespace nằm sâu (32000001 bước tra cứu, giới hạn 32000000)");
  EXPECT_EQ(check_tree_shape({kMaxTreeNodes + 1, 0, 0, 0, 0}).error(),
            "tài liệu có 1000001 nút, vượt giới hạn 1000000 nút");
  EXPECT_EQ(check_tree_shape({0, 0, 65, 0, 0}).error(), "có 65 khai báo namespace cùng hiệu lực, vượt giới hạn 64");
  // This message states only the limit and not the number found, unlike those for nodes and
  // namespaces.
  EXPECT_EQ(check_tree_shape({0, 0, 0, kMaxTreeDistinctNames + 1, 0}).error(), "tài liệu có hơn 20000 tên khác nhau");
  // Names that libxml2 keeps in its dictionary are counted by the streaming pass, distinct ones only.
  std::string names;
  // Each name comes twice, which must count once. The 20,000 new names fill the limit by
  // themselves and the invoice's own names push it over. The 40,000 elements stay far below the
  // node limit, so that one cannot trip first.
  for (int i = 0; i < 20'000; ++i) names += "<k" + std::to_string(i) + "/><k" + std::to_string(i) + "/>";
  EXPECT_EQ(only_warnings(verify_invoice_xml(replaced(einvoice_fixture("signed_sha256.xml"), "<NMua/>", names))),
            std::vector<std::string>{"Không dựng được DOM để xác minh: tài liệu có hơn 20000 tên khác nhau"});
  // The streaming pass counts declarations in scope, not in the whole file.
  std::string siblings;
  // A hundred declarations are more than the 64 allowed, but each ends with its own element, so
  // they never add up.
  for (int i = 0; i < 100; ++i) siblings += "<Khac xmlns=\"\" xmlns:k=\"urn:k" + std::to_string(i) + "\"/>";
  auto fine =
      verify_invoice_xml(replaced(einvoice_fixture("signed_sha256.xml"), "<NMua/>", "<NMua>" + siblings + "</NMua>"));
  ASSERT_OK(fine);
  // The buyer's block is outside the signed parts, so filling it leaves the signature valid, and
  // the limit is shown not to trip.
  EXPECT_EQ(fine->signatures.at(0).mathematical_status, "valid_untrusted_certificate");
  std::string nested;
  // Here each element stays open while the next one starts, so all 65 prefixes are in scope at the
  // innermost one. They share a URI, which shows that declarations are counted and not distinct
  // URIs.
  for (int i = 0; i < 65; ++i) nested += "<K xmlns:k" + std::to_string(i) + "=\"urn:k\">";
  // The closing tags come in a loop of their own; closing each element at once would make them
  // siblings again.
  for (int i = 0; i < 65; ++i) nested += "</K>";
  EXPECT_EQ(only_warnings(verify_invoice_xml(replaced(einvoice_fixture("signed_sha256.xml"), "<NMua/>", nested))),
            std::vector<std::string>{
                "Không dựng được DOM để xác minh: có 65 khai báo namespace cùng hiệu lực, vượt giới hạn 64"});
}

TEST(EinvoiceXml, RelativeNamespaceAnywhereFailsCanonicalForm) {
  // As with libxml2's canonicaliser (and xmlsec1), a relative namespace URI anywhere in the document fails it.
  auto invoice = verify_invoice_xml(
      replaced(einvoice_fixture("signed_sha256.xml"), "<NMua/>", "<NMua><Khac xmlns:r=\"tuong/doi\"/></NMua>"));
  // The document is well formed, so reading it succeeds and the refusal comes only with the
  // canonical form.
  ASSERT_OK(invoice);
  const InvoiceSignature& sig = invoice->signatures.at(0);
  // The declaration sits in the buyer's block, outside both referenced parts, and still the
  // verdict is "error" and not a valid signature.
  EXPECT_EQ(sig.mathematical_status, "error");
  ASSERT_EQ(sig.warnings.size(), 1u);
  EXPECT_TRUE(
      sig.warnings[0].starts_with("Không xác minh được XMLDSig: chuẩn hóa XML (C14N) thất bại: namespace "
                                  "\"tuong/doi\""))
      << sig.warnings[0];
}

}  // namespace
}  // namespace sokara::einvoice_xml

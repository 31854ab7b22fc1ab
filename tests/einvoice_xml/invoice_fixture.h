// Test e-invoices: the XML of a typical invoice with a signature template, a test-only RSA key and certificate whose
// subject holds the seller's tax code, and signing and verifying with Debian's xmlsec1 as an independent oracle.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sokara::testing {

inline constexpr const char* kRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr const char* kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr const char* kSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
inline constexpr const char* kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr const char* kC14n10 = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";

struct SignatureTemplate {
  std::string c14n = kC14n10;  // CanonicalizationMethod of SignedInfo and the references' last transform
  std::string method = kRsaSha256;
  std::string digest = kSha256;
  bool bind_invoice = true;  // a Reference to "#" + the invoice's Id
  bool enveloped = true;     // the enveloped transform on the invoice reference
  std::string prefix;        // empty: default namespace on Signature; else that prefix, declared on it
};

struct InvoiceTemplate {
  int lines = 5;
  // Trade-discount lines (TChat 3) after the goods, each amount as the seller writes it ("100000" or "-100000"); the
  // total before tax is the goods' less each discount.
  std::vector<std::string> discounts;
  std::string id = "ID_HD_0001";
  std::string seller_tax_code = "0312345678";
  bool with_signature = true;
  SignatureTemplate signature;
};

// The invoice XML; with a signature, its Signature element under DSCKS/NBan is an unsigned template for xmlsec1.
std::string invoice_xml(const InvoiceTemplate& invoice);

// The subject of the test certificate made for that seller, as X509SubjectName writes it.
std::string certificate_subject(const std::string& seller_tax_code);

// A test-only RSA-2048 key and self-signed certificate, written as PEM files "<file_name>-key.pem" and
// "<file_name>-cert.pem" into `dir`; the subject holds "UID=MST:" + the tax code and the organisation as O and CN.
struct SigningIdentity {
  std::string key_file;
  std::string cert_file;
};
SigningIdentity make_signing_identity(const std::filesystem::path& dir, const std::string& tax_code,
                                      const std::string& organisation = "CONG TY TNHH MAU SOKARA",
                                      const std::string& file_name = "seller");

// The template signed by `xmlsec1 --sign` (the first Signature, or the one whose Id is `node_id`); the empty text
// when xmlsec1 fails (its output goes to `log`).
std::string sign_with_xmlsec1(const std::string& xml, const SigningIdentity& identity, const std::filesystem::path& dir,
                              std::string* log = nullptr, const std::string& node_id = "");

// True when `xmlsec1 --verify` accepts the first signature of the document (or the one whose Id is `node_id`) with
// its embedded certificate.
bool xmlsec1_verifies(const std::string& xml, const std::filesystem::path& dir, std::string* log = nullptr,
                      const std::string& node_id = "");

// The canonical bytes that xmlsec1 digests for the reference `uri` of that signature (its pre-digest data), or
// nothing when xmlsec1 prints none for it.
std::optional<std::string> xmlsec1_signed_bytes(const std::string& xml, const std::filesystem::path& dir,
                                                const std::string& uri, const std::string& node_id = "");

// A Signature template for the tax authority, Id "CQTSignature", over the invoice data "#" + `invoice_id`, the code
// element "#" + `code_id` and its own signing time, with an X509Certificate for xmlsec1 to fill.
std::string tax_authority_signature_template(const std::string& invoice_id, const std::string& code_id);

// `text` with the first occurrence of `from` replaced by `to` (unchanged when absent).
std::string replace_first(std::string text, const std::string& from, const std::string& to);

// The signed invoice rearranged for a signature-wrapping attack: a forged HDon/DLHDon with other goods, the
// signed original moved under HDon/Goc. With `duplicate_id` the forgery carries the same Id; without, it carries
// the Id through a prefixed attribute that no same-document reference resolves, so only the moved original does.
std::string wrap_signed_invoice(const std::string& signed_xml, bool duplicate_id);

}  // namespace sokara::testing

/*
 * Builds invoice XML with an unsigned Signature template, makes a key with a self-signed
 * certificate, and runs the xmlsec1 program to sign, verify or dump what it digests. The usual
 * path is invoice_xml, then sign_with_xmlsec1 with a SigningIdentity, then xmlsec1_verifies or
 * xmlsec1_signed_bytes on the result. Those three xmlsec1 callers pass documents through fixed
 * file names in the caller's directory, so calls that run at once need separate directories.
 * Elements that the templates refer to by Id must be named in xmlsec1_id_options, or the
 * references do not resolve.
 */
#include "einvoice_xml/invoice_fixture.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "support/child_process.h"

namespace sokara::testing {
namespace {

// DigestValue, SignatureValue and X509Certificate stay empty here; xmlsec1 fills them when it
// signs.
std::string signature_template(const InvoiceTemplate& invoice) {
  const SignatureTemplate& s = invoice.signature;
  // With the prefix "ds", p is "ds:" and ns is "xmlns:ds"; with none, p is empty and ns is
  // "xmlns", so the same format strings serve both forms.
  const std::string p = s.prefix.empty() ? "" : s.prefix + ":";
  const std::string ns = s.prefix.empty() ? "xmlns" : "xmlns:" + s.prefix;
  std::string out =
      fmt::format("<{0}Signature {1}=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"SellerSignature\">", p, ns);
  out += fmt::format("<{0}SignedInfo><{0}CanonicalizationMethod Algorithm=\"{1}\"/>", p, s.c14n);
  out += fmt::format("<{0}SignatureMethod Algorithm=\"{1}\"/>", p, s.method);
  const auto reference = [&](const std::string& uri, bool enveloped) {
    std::string r = fmt::format("<{0}Reference URI=\"{1}\"><{0}Transforms>", p, uri);
    // The enveloped transform removes the Signature from the referenced element. DSCKS is a
    // sibling of DLHDon, so the digested bytes are the same with or without it.
    if (enveloped) {
      r += fmt::format("<{0}Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>", p);
    }
    r += fmt::format("<{0}Transform Algorithm=\"{1}\"/></{0}Transforms>", p, s.c14n);
    r += fmt::format("<{0}DigestMethod Algorithm=\"{1}\"/><{0}DigestValue></{0}DigestValue></{0}Reference>", p,
                     s.digest);
    return r;
  };
  // Without bind_invoice only the signing time is covered, so the signature can verify while
  // binding none of the invoice data.
  if (s.bind_invoice) out += reference("#" + invoice.id, s.enveloped);
  out += reference("#SigningTime", false);
  out += fmt::format("</{0}SignedInfo><{0}SignatureValue></{0}SignatureValue>", p);
  // This is the subject of a certificate made with the default organisation; one made for another
  // organisation will differ from this text.
  out += fmt::format(
      "<{0}KeyInfo><{0}X509Data><{0}X509SubjectName>{1}</{0}X509SubjectName>"
      "<{0}X509Certificate></{0}X509Certificate></{0}X509Data></{0}KeyInfo>",
      p, certificate_subject(invoice.seller_tax_code));
  out += fmt::format(
      "<{0}Object Id=\"SigningTimeObject\"><{0}SignatureProperties>"
      "<{0}SignatureProperty Id=\"SigningTime\" Target=\"#SellerSignature\">"
      "<SigningTime xmlns=\"http://example.invalid/signing-time\">2025-01-15T10:30:00</SigningTime>"
      "</{0}SignatureProperty></{0}SignatureProperties></{0}Object></{0}Signature>",
      p);
  return out;
}

// A file that cannot be opened reads as the empty text.
std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_whole(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of this statement, so a child process
  // started next sees the whole file.
  std::ofstream(file, std::ios::binary) << bytes;
}

// Without a DTD xmlsec1 does not know which attributes are IDs, so the elements named by "#..."
// references are declared here.
std::vector<std::string> xmlsec1_id_options(const std::string& node_id) {
  std::vector<std::string> out{"--id-attr:Id", "DLHDon", "--id-attr:Id", "MCCQT", "--id-attr:Id", "SignatureProperty"};
  // --node-id looks the Signature up by its Id, so that attribute has to be declared too, under
  // the XMLDSig namespace.
  if (!node_id.empty()) {
    out.insert(out.end(), {"--id-attr:Id", "http://www.w3.org/2000/09/xmldsig#:Signature", "--node-id", node_id});
  }
  return out;
}

}  // namespace

std::string certificate_subject(const std::string& seller_tax_code) {
  // The parts run in the reverse of the order in which make_signing_identity adds them; change
  // both together.
  return fmt::format("UID=MST:{},CN=CONG TY TNHH MAU SOKARA (chung thu thu nghiem),O=CONG TY TNHH MAU SOKARA,C=VN",
                     seller_tax_code);
}

std::string invoice_xml(const InvoiceTemplate& invoice) {
  std::string lines;
  long long subtotal = 0;
  for (int i = 1; i <= invoice.lines; ++i) {
    const long long quantity = i % 3 + 1;
    const long long price = 10000 * (i + 4);
    const long long amount = quantity * price;
    subtotal += amount;
    lines += fmt::format(
        "<HHDVu><TChat>1</TChat><STT>{0}</STT><MHHDVu>HH{0:03}</MHHDVu><THHDVu>Hàng hóa mẫu số {0} &amp; phụ kiện"
        "</THHDVu><DVTinh>Cái</DVTinh><SLuong>{1}</SLuong><DGia>{2}</DGia><TLCKhau>0</TLCKhau><STCKhau>0</STCKhau>"
        "<ThTien>{3}</ThTien><TSuat>10%</TSuat></HHDVu>\n",
        i, quantity, price, amount);
  }
  for (std::size_t d = 0; d < invoice.discounts.size(); ++d) {
    const std::string& written = invoice.discounts[d];
    // "100000" and "-100000" both take 100000 off the total, while the line below keeps the text
    // as written. Text that does not start with a number makes stoll throw.
    subtotal -= std::llabs(std::stoll(written));
    lines += fmt::format(
        "<HHDVu><TChat>3</TChat><STT>{0}</STT><THHDVu>Chiết khấu thương mại</THHDVu><ThTien>{1}</ThTien>"
        "<TSuat>10%</TSuat></HHDVu>\n",
        invoice.lines + 1 + static_cast<int>(d), written);
  }
  // Whole-number division: 780000 gives a tax of 78000 and a total of 858000. A subtotal that is
  // not a multiple of 10 loses its fraction.
  const long long tax = subtotal / 10;
  std::string xml = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HDon>\n<DLHDon Id=\"{0}\">\n"
      "<TTChung><PBan>2.1.0</PBan><THDon>Hóa đơn giá trị gia tăng</THDon><KHMSHDon>1</KHMSHDon>"
      "<KHHDon>C25TAA</KHHDon><SHDon>1234</SHDon><NLap>2025-01-15</NLap><DVTTe>VND</DVTTe><TGia>1</TGia>"
      "<HTTToan>TM/CK</HTTToan><MSTTCGP>0100109106</MSTTCGP></TTChung>\n<NDHDon>\n"
      "<NBan><Ten>Công ty TNHH Mẫu Sokara</Ten><MST>{1}</MST><DChi>1 Lê Lợi, Quận 1, TP. Hồ Chí Minh</DChi></NBan>\n"
      "<NMua><Ten>Công ty Cổ phần Khách Hàng</Ten><MST>0109876543</MST><DChi>2 Tràng Tiền, Hà Nội</DChi></NMua>\n"
      "<DSHHDVu>\n{2}</DSHHDVu>\n"
      "<TToan><THTTLTSuat><LTSuat><TSuat>10%</TSuat><ThTien>{3}</ThTien><TThue>{4}</TThue></LTSuat></THTTLTSuat>"
      "<TgTCThue>{3}</TgTCThue><TgTThue>{4}</TgTThue><TTCKTMai>0</TTCKTMai><TgTTTBSo>{5}</TgTTTBSo>"
      "<TgTTTBChu>Số tiền viết bằng chữ</TgTTTBChu></TToan>\n</NDHDon>\n</DLHDon>\n"
      "<MCCQT>00A1B2C3D4E5F6A7B8C9D0E1F2</MCCQT>\n<DSCKS><NBan>{6}</NBan><NMua/><CQT/></DSCKS>\n</HDon>\n",
      invoice.id, invoice.seller_tax_code, lines, subtotal, tax, subtotal + tax,
      invoice.with_signature ? signature_template(invoice) : "");
  return xml;
}

SigningIdentity make_signing_identity(const std::filesystem::path& dir, const std::string& tax_code,
                                      const std::string& organisation, const std::string& file_name) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) std::abort();
  // X.509 counts versions from zero, so 2 means version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starting an hour back keeps a small clock difference from making the certificate not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
  // The name belongs to the certificate: entries added to it change the certificate itself, and it
  // must not be freed here.
  X509_NAME* name = X509_get_subject_name(cert.get());
  const auto add = [&](const char* field, const std::string& value) {
    // The first -1 takes the length from the terminating zero, the second appends at the end, and
    // 0 starts a new name component.
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()), -1,
                               -1, 0);
  };
  add("C", "VN");
  add("O", organisation);
  add("CN", organisation + " (chung thu thu nghiem)");
  add("UID", "MST:" + tax_code);
  // The same name as issuer and subject marks the certificate as self-signed. It is copied, so
  // every entry must be added before this.
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  // The signature covers the fields set above, so it has to come last.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) std::abort();

  SigningIdentity identity{(dir / (file_name + "-key.pem")).string(), (dir / (file_name + "-cert.pem")).string()};
  FILE* k = std::fopen(identity.key_file.c_str(), "wb");
  FILE* c = std::fopen(identity.cert_file.c_str(), "wb");
  // fopen creates no directories, so a missing `dir` aborts here.
  if (!k || !c) std::abort();
  // No cipher or passphrase is set, so xmlsec1 can load the key without a prompt.
  PEM_write_PrivateKey(k, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  PEM_write_X509(c, cert.get());
  std::fclose(k);
  std::fclose(c);
  return identity;
}

std::string sign_with_xmlsec1(const std::string& xml, const SigningIdentity& identity, const std::filesystem::path& dir,
                              std::string* log, const std::string& node_id) {
  const auto in = dir / "to-sign.xml";
  const auto out = dir / "signed.xml";
  write_whole(in, xml);
  // Output left by an earlier call in the same directory must not pass for this call's result.
  std::filesystem::remove(out);
  // Key and certificate form one comma-separated argument, which gives xmlsec1 the certificate to
  // embed.
  std::vector<std::string> argv{"xmlsec1", "--sign", "--privkey-pem", identity.key_file + "," + identity.cert_file};
  for (const std::string& o : xmlsec1_id_options(node_id)) argv.push_back(o);
  argv.insert(argv.end(), {"--output", out.string(), in.string()});
  const ProcessOutput run = run_process(argv);
  if (log) *log = run.output;
  return run.exit_code == 0 ? read_whole(out) : std::string();
}

bool xmlsec1_verifies(const std::string& xml, const std::filesystem::path& dir, std::string* log,
                      const std::string& node_id) {
  const auto in = dir / "to-verify.xml";
  write_whole(in, xml);
  // --insecure skips the certificate chain check, which a self-signed certificate would fail; the
  // key comes from the X509 data alone. The result thus speaks of digests and signature value, not
  // of trust.
  std::vector<std::string> argv{"xmlsec1", "--verify", "--insecure", "--enabled-key-data", "x509"};
  for (const std::string& o : xmlsec1_id_options(node_id)) argv.push_back(o);
  argv.push_back(in.string());
  const ProcessOutput run = run_process(argv);
  if (log) *log = run.output;
  return run.exit_code == 0;
}

std::optional<std::string> xmlsec1_signed_bytes(const std::string& xml, const std::filesystem::path& dir,
                                                const std::string& uri, const std::string& node_id) {
  const auto in = dir / "to-store.xml";
  write_whole(in, xml);
  std::vector<std::string> argv{"xmlsec1", "--verify",          "--insecure", "--enabled-key-data",
                                "x509",    "--store-references"};
  for (const std::string& o : xmlsec1_id_options(node_id)) argv.push_back(o);
  argv.push_back(in.string());
  // The exit code is ignored, so the bytes are returned even when verification fails.
  const std::string out = run_process(argv).output;
  const std::string start = "== PreDigest data - start buffer:\n";
  const std::string end = "\n== PreDigest data - end buffer";
  // The closing quote and line end are part of the search, so "#A" does not match "#A1". `uri`
  // includes its "#".
  const std::size_t at = out.find("== URI: \"" + uri + "\"\n");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = out.find(start, at);
  const std::size_t to = from == std::string::npos ? from : out.find(end, from);
  if (to == std::string::npos) return std::nullopt;
  return out.substr(from + start.size(), to - from - start.size());
}

std::string tax_authority_signature_template(const std::string& invoice_id, const std::string& code_id) {
  // Adds the "#" itself, so bare ids are passed, unlike in signature_template.
  const auto reference = [](const std::string& uri) {
    return fmt::format(
        "<Reference URI=\"#{}\"><Transforms><Transform Algorithm=\"{}\"/></Transforms><DigestMethod "
        "Algorithm=\"{}\"/><DigestValue></DigestValue></Reference>",
        uri, kC14n10, kSha256);
  };
  // invoice_xml writes MCCQT without an Id, so the caller must give it `code_id` before signing.
  return fmt::format(
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"CQTSignature\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"{}\"/><SignatureMethod Algorithm=\"{}\"/>{}{}{}</SignedInfo>"
      "<SignatureValue></SignatureValue><KeyInfo><X509Data><X509SubjectName>CN=TONG CUC THUE (chung thu thu "
      "nghiem),C=VN</X509SubjectName><X509Certificate></X509Certificate></X509Data></KeyInfo>"
      "<Object><SignatureProperties><SignatureProperty Id=\"CQTSigningTime\" Target=\"#CQTSignature\">"
      "<SigningTime>2025-01-15T11:00:00</SigningTime></SignatureProperty></SignatureProperties></Object></Signature>",
      kC14n10, kRsaSha256, reference(invoice_id), reference(code_id), reference("CQTSigningTime"));
}

std::string replace_first(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string wrap_signed_invoice(const std::string& signed_xml, bool duplicate_id) {
  // The input must hold a DLHDon with attributes and its end tag, as invoice_xml writes them;
  // neither search result is checked.
  const std::size_t start = signed_xml.find("<DLHDon ");
  const std::size_t end = signed_xml.find("</DLHDon>") + std::string("</DLHDon>").size();
  const std::string original = signed_xml.substr(start, end - start);
  std::string forged = replace_first(original, "Công ty Cổ phần Khách Hàng", "Công ty Giả Mạo");
  // g:Id is a namespaced attribute, distinct from the plain Id declared to xmlsec1.
  if (!duplicate_id) forged = replace_first(forged, "<DLHDon Id=", "<DLHDon xmlns:g=\"urn:forged\" g:Id=");
  std::string out = signed_xml.substr(0, start) + forged + signed_xml.substr(end);
  // The end tag of DLHDon does not contain that of HDon, so the first match is the root's end.
  // HDon and Goc declare no namespace, so the moved element keeps its canonical bytes.
  return replace_first(out, "</HDon>", "<Goc>" + original + "</Goc>\n</HDon>");
}

}  // namespace sokara::testing

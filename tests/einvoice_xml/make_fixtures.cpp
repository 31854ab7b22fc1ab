// Writes the committed e-invoice fixtures (tests/fixtures/einvoice_xml): invoices signed by xmlsec1 with a fresh
// test-only key, and the variants the reader's tests need. Run by hand after changing the invoice template:
//   build/tests/einvoice_xml/einvoice_make_fixtures [folder]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "einvoice_xml/invoice_fixture.h"

using namespace sokara::testing;

namespace {

// Binary mode writes the bytes as they are, with no newline translation, because a digest or
// signature holds only for the exact text that was signed. The stream is a temporary, so the file
// is flushed and closed before the size is printed.
void write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
  std::printf("%s (%zu byte)\n", file.c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path out = argc > 1 ? std::filesystem::path(argv[1])
                                             : std::filesystem::path(SOKARA_SOURCE_DIR) / "tests/fixtures/einvoice_xml";
  std::filesystem::create_directories(out);
  // Scratch folder for the signing identity and xmlsec1's working files, kept apart from the
  // committed output and deleted at the end.
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "sokara-einvoice-fixtures";
  std::filesystem::create_directories(work);
  const SigningIdentity identity = make_signing_identity(work, "0312345678");

  const auto signed_invoice = [&](const InvoiceTemplate& t) {
    std::string log;
    // An empty result is the failure signal; the log then carries what xmlsec1 said, and the
    // program stops before writing that fixture.
    std::string xml = sign_with_xmlsec1(invoice_xml(t), identity, work, &log);
    if (xml.empty()) {
      std::fprintf(stderr, "xmlsec1 --sign failed:\n%s\n", log.c_str());
      std::exit(1);
    }
    return xml;
  };

  InvoiceTemplate bound;
  // Kept in a variable because the tampered and wrapped variants below are edits of these same
  // signed bytes.
  const std::string sha256 = signed_invoice(bound);
  write(out / "signed_sha256.xml", sha256);
  for (int lines : {10, 20}) {
    InvoiceTemplate t;
    t.lines = lines;
    write(out / ("signed_sha256_" + std::to_string(lines) + "_lines.xml"), signed_invoice(t));
  }
  InvoiceTemplate sha1;
  sha1.signature.method = kRsaSha1;
  sha1.signature.digest = kSha1;
  write(out / "signed_sha1.xml", signed_invoice(sha1));
  InvoiceTemplate unbound;
  unbound.signature.bind_invoice = false;
  write(out / "signed_unbound.xml", signed_invoice(unbound));
  InvoiceTemplate prefixed;
  prefixed.signature.prefix = "ds";
  write(out / "signed_prefixed_signature.xml", signed_invoice(prefixed));
  InvoiceTemplate unsigned_invoice;
  unsigned_invoice.with_signature = false;
  write(out / "unsigned.xml", invoice_xml(unsigned_invoice));

  // The quantity is changed after signing, so the digest stored for the invoice data no longer
  // matches while SignedInfo and its signature value stay as they were.
  write(out / "tampered_data.xml", replace_first(sha256, "<SLuong>2</SLuong>", "<SLuong>3</SLuong>"));
  // Offset of the first character after the opening tag; ten further on is inside the base64 text.
  const std::size_t value = sha256.find("<SignatureValue>") + std::string("<SignatureValue>").size();
  std::string tampered_value = sha256;
  // An 'A' becomes 'B' and anything else becomes 'A', so the character always changes and stays a
  // base64 letter.
  tampered_value[value + 10] = tampered_value[value + 10] == 'A' ? 'B' : 'A';
  write(out / "tampered_signature_value.xml", tampered_value);
  write(out / "wrapped_duplicate_id.xml", wrap_signed_invoice(sha256, true));
  write(out / "wrapped_moved_original.xml", wrap_signed_invoice(sha256, false));
  // Must run before the work folder is removed, since the identity was made there. Overwriting
  // lets the tool run again over existing fixtures.
  std::filesystem::copy_file(identity.cert_file, out / "seller_cert.pem",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(work);
  return 0;
}

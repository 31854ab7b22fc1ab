// What is shown is what is signed, judged by xmlsec1: files forged from a signed invoice by splitting values with
// comments and CDATA still verify, and every value the reader shows equals the one in the canonical bytes that
// xmlsec1 digests for the signature. An invoice in the tax authority's TDiep envelope, signed again by a stand-in
// for the tax authority, reads the same and gets the same verdicts from the reader as from xmlsec1.
#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "einvoice_xml/fixture_files.h"
#include "einvoice_xml/invoice_fixture.h"
#include "einvoice_xml/invoice_reader.h"
#include "einvoice_xml/xml_dom.h"
#include "records/record_text.h"
#include "support/child_process.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::einvoice_xml {
namespace {

using namespace sokara::testing;

// Works on its own copy, so the caller keeps the signatures it goes on to check. The rest is
// compared as one JSON string, which covers every other member that write_record_json writes
// without naming any of them here.
std::string without_hash_and_signatures(ParsedInvoice invoice) {
  invoice.sha256.clear();
  invoice.signatures.clear();
  invoice.validation = {};
  return records::write_record_json(invoice);
}

// libxml2 keeps an element's prefix apart from its name, so names match here whatever prefix the
// document uses. The callers pass elements only, whose name is set.
std::string local(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// The first element child of `parent` named `name`, or null.
const xmlNode* child(const xmlNode* parent, const std::string& name) {
  // A null parent gives null rather than a crash, so calls can be nested, as in child(child(d,
  // "NDHDon"), "DSHHDVu"), without a check between the steps.
  for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && local(n) == name) return n;
  }
  return nullptr;
}

// The character data directly inside `element` in the canonical tree (text and CDATA), trimmed; empty when absent.
std::string value_of(const xmlNode* element) {
  // Only direct children count: text inside a nested element is left out, and several text nodes
  // are joined in document order. The trimming applies to the signed side alone; the reader's
  // values are compared exactly as it returns them.
  std::string out;
  for (const xmlNode* n = element ? element->children : nullptr; n; n = n->next) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) out += reinterpret_cast<const char*>(n->content);
  }
  return std::string(trim_unicode_space(out));
}

// Goes down one level per step and takes the first match each time. From DLHDon, {"NDHDon",
// "NBan", "Ten"} ends at the seller's name. A step that is not found turns `from` into null, which
// the later steps pass on, so the result is an empty string.
std::string value_at(const xmlNode* from, std::initializer_list<const char*> path) {
  for (const char* step : path) from = child(from, step);
  return value_of(from);
}

// Unlike child(), collects each match among the direct children, in document order, so index i
// here can be paired with index i of the reader's list. A null parent gives an empty list.
std::vector<const xmlNode*> children_named(const xmlNode* parent, const std::string& name) {
  std::vector<const xmlNode*> out;
  for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && local(n) == name) out.push_back(n);
  }
  return out;
}

// Every invoice value of `p` against the canonical bytes of DLHDon that the signature covers.
void expect_values_are_the_signed_ones(const ParsedInvoice& p, const std::string& canonical_invoice,
                                       const std::string& label) {
  // The expected values come from a separate parse of the bytes xmlsec1 printed, not from the
  // invoice file the reader was given. A failed ASSERT in this helper returns from the helper
  // only; the test that called it goes on.
  auto dom = XmlDom::parse(canonical_invoice);
  ASSERT_OK(dom) << label << ": " << dom.error();
  // `d` and every node found from it belong to `dom`, which has to stay alive until the last
  // comparison.
  const xmlNode* d = xmlDocGetRootElement(dom->doc());
  ASSERT_EQ(local(d), "DLHDon");
  std::string id;
  ASSERT_TRUE(attribute_value(d, "Id", id));
  EXPECT_EQ(p.document_id, id) << label;
  // `ours` is a reference into `p`, which outlives the table, while `signed_value` has to be a
  // string of its own because value_at returns a temporary.
  const struct {
    const char* member;
    const std::string& ours;
    std::string signed_value;
  } fields[] = {
      {"version", p.version, value_at(d, {"TTChung", "PBan"})},
      {"invoice_type", p.invoice_type, value_at(d, {"TTChung", "THDon"})},
      {"template_code", p.template_code, value_at(d, {"TTChung", "KHMSHDon"})},
      {"serial", p.serial, value_at(d, {"TTChung", "KHHDon"})},
      {"invoice_no", p.invoice_no, value_at(d, {"TTChung", "SHDon"})},
      {"issue_date", p.issue_date, value_at(d, {"TTChung", "NLap"})},
      {"currency", p.currency, value_at(d, {"TTChung", "DVTTe"})},
      {"exchange_rate", p.exchange_rate, value_at(d, {"TTChung", "TGia"})},
      {"payment_method", p.payment_method, value_at(d, {"TTChung", "HTTToan"})},
      {"provider_tax_code", p.provider_tax_code, value_at(d, {"TTChung", "MSTTCGP"})},
      {"seller.name", p.seller.name, value_at(d, {"NDHDon", "NBan", "Ten"})},
      {"seller.tax_code", p.seller.tax_code, value_at(d, {"NDHDon", "NBan", "MST"})},
      {"seller.address", p.seller.address, value_at(d, {"NDHDon", "NBan", "DChi"})},
      {"buyer.name", p.buyer.name, value_at(d, {"NDHDon", "NMua", "Ten"})},
      {"buyer.tax_code", p.buyer.tax_code, value_at(d, {"NDHDon", "NMua", "MST"})},
      {"buyer.address", p.buyer.address, value_at(d, {"NDHDon", "NMua", "DChi"})},
      {"subtotal", p.subtotal, value_at(d, {"NDHDon", "TToan", "TgTCThue"})},
      {"tax_total", p.tax_total, value_at(d, {"NDHDon", "TToan", "TgTThue"})},
      {"discount_total", p.discount_total, value_at(d, {"NDHDon", "TToan", "TTCKTMai"})},
      {"grand_total", p.grand_total, value_at(d, {"NDHDon", "TToan", "TgTTTBSo"})},
      {"amount_in_words", p.amount_in_words, value_at(d, {"NDHDon", "TToan", "TgTTTBChu"})},
  };
  for (const auto& f : fields) {
    // Without this check a mistyped path would give an empty string and agree with a member the
    // reader left empty. It also means that the invoice under test has to fill each element in the
    // table.
    EXPECT_FALSE(f.signed_value.empty()) << label << ": " << f.member;
    EXPECT_EQ(f.ours, f.signed_value) << label << ": " << f.member;
  }
  // The two lists are compared by position, so their sizes have to agree first: with fewer items
  // than HHDVu elements, p.items[i] would run past the end.
  const auto lines = children_named(child(child(d, "NDHDon"), "DSHHDVu"), "HHDVu");
  ASSERT_EQ(p.items.size(), lines.size()) << label;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const InvoiceLine& l = p.items[i];
    // Pointers to the members of this line, so nothing is copied. There is no check for emptiness
    // here, unlike above: an element that a line leaves out gives an empty signed value, and the
    // reader has to show an empty one too.
    const std::pair<const std::string*, const char*> members[] = {
        {&l.nature, "TChat"},    {&l.line_no, "STT"},           {&l.code, "MHHDVu"},
        {&l.name, "THHDVu"},     {&l.unit, "DVTinh"},           {&l.quantity, "SLuong"},
        {&l.unit_price, "DGia"}, {&l.discount_rate, "TLCKhau"}, {&l.discount_amount, "STCKhau"},
        {&l.amount, "ThTien"},   {&l.tax_rate, "TSuat"},
    };
    for (const auto& [ours, element] : members) {
      EXPECT_EQ(*ours, value_of(child(lines[i], element))) << label << ": line " << i + 1 << " " << element;
    }
  }
  // The same pairing by position for the totals per tax rate, again with the sizes compared before
  // any index is used.
  const auto summaries = children_named(child(child(child(d, "NDHDon"), "TToan"), "THTTLTSuat"), "LTSuat");
  ASSERT_EQ(p.tax_summaries.size(), summaries.size()) << label;
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    EXPECT_EQ(p.tax_summaries[i].tax_rate, value_of(child(summaries[i], "TSuat"))) << label;
    EXPECT_EQ(p.tax_summaries[i].taxable_amount, value_of(child(summaries[i], "ThTien"))) << label;
    EXPECT_EQ(p.tax_summaries[i].tax_amount, value_of(child(summaries[i], "TThue"))) << label;
  }
}

// Every simple value inside DLHDon split by a comment after its first character, the rest written as CDATA (or,
// when it holds a reference, left as text): canonical form drops the comment and turns CDATA into text, so the
// signature still holds.
std::string split_every_value(const std::string& xml) {
  // The search text has no closing ">" because the start tag carries an Id attribute. Only the
  // range from here up to, but not including, the end tag is rewritten; what stands before and
  // after it is copied unchanged when the result is put together.
  const std::size_t start = xml.find("<DLHDon");
  const std::size_t end = xml.find("</DLHDon>");
  const std::string body = xml.substr(start, end - start);
  // A leaf is a start tag without attributes, at least one character that is not "<", and the end
  // tag of the same name, enforced by \1. Empty elements, elements with attributes and elements
  // with children do not match and stay as they are.
  static const std::regex kLeaf("<(\\w+)>([^<]+)</\\1>");
  std::string out;
  std::size_t last = 0;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), kLeaf); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const std::string name = m[1];
    const std::string text = m[2];
    // UTF-8 continuation bytes have the form 10xxxxxx, so the loop steps over them and never cuts
    // a character in two. For "858000" `first` stays 1; for a value starting with "Đ" (C4 90) it
    // becomes 2.
    std::size_t first = 1;  // the first character, whole
    while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
    const std::string rest = text.substr(first);
    // In a CDATA section "&amp;" would be five literal characters, and canonical form would write
    // it as "&amp;amp;", which changes the digest. A value of one character gets an empty section,
    // which adds nothing.
    const std::string tail = rest.find('&') == std::string::npos ? "<![CDATA[" + rest + "]]>" : rest;
    // Copies what lies between the previous match and this one, then writes the split element:
    // <TgTTTBSo>858000</TgTTTBSo> becomes <TgTTTBSo>8<!-- chèn --><![CDATA[58000]]></TgTTTBSo>.
    // `last` then moves past the match, so no byte is copied twice or lost.
    out += body.substr(last, static_cast<std::size_t>(m.position()) - last);
    out += "<" + name + ">" + text.substr(0, first) + "<!-- chèn -->" + tail + "</" + name + ">";
    last = static_cast<std::size_t>(m.position() + m.length());
  }
  out += body.substr(last);
  return xml.substr(0, start) + out + xml.substr(end);
}

// Changes the first occurrence only. ASSERT cannot be used in a function that returns a value, so
// a missing `from` fails the test through EXPECT and the text comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(EinvoiceXml, ForgedValuesShowWhatIsSigned) {
  ASSERT_TRUE(program_on_path("xmlsec1")) << "xmlsec1 is not installed (scripts/install-deps.sh installs it)";
  TempDir dir;
  const std::string original = einvoice_fixture("signed_sha256.xml");
  auto expected = verify_invoice_xml(original);
  ASSERT_OK(expected);
  // Pins the two values that the first two forgeries split, so their search strings and the
  // differences they aim at stay meaningful if the fixture is ever regenerated.
  ASSERT_EQ(expected->grand_total, "858000");
  ASSERT_EQ(expected->items.at(0).amount, "100000");
  // Each forgery aims at a reader that takes only part of a value: stopping at the first text node
  // would show 858 instead of 858000, or 100 instead of 100000. The third does this to every leaf
  // it can split.
  const struct {
    std::string name;
    std::string xml;
  } forgeries[] = {
      {"CommentSplitsThePayableTotal", replaced(original, "<TgTTTBSo>858000<", "<TgTTTBSo>858<!---->000<")},
      {"CDataEndsALineAmount", replaced(original, "<ThTien>100000<", "<ThTien>100<![CDATA[000]]><")},
      {"EveryValueSplit", split_every_value(original)},
  };
  for (const auto& f : forgeries) {
    // An unchanged file would pass every check below without testing anything.
    ASSERT_NE(f.xml, original) << f.name;
    std::string log;
    EXPECT_TRUE(xmlsec1_verifies(f.xml, dir.path(), &log)) << f.name << "\n" << log;
    auto forged = verify_invoice_xml(f.xml);
    ASSERT_OK(forged) << f.name << ": " << forged.error();
    ASSERT_EQ(forged->signatures.size(), 1u) << f.name;
    EXPECT_EQ(forged->signatures[0].mathematical_status, "valid_untrusted_certificate") << f.name;
    // The forged file must read like the original in everything but the parts that are removed,
    // and, further down, like the bytes xmlsec1 digested. The second check does not depend on the
    // reader having read the original correctly.
    EXPECT_EQ(without_hash_and_signatures(*forged), without_hash_and_signatures(*expected)) << f.name;
    const auto signed_bytes = xmlsec1_signed_bytes(f.xml, dir.path(), "#ID_HD_0001");
    ASSERT_TRUE(signed_bytes) << f.name;
    expect_values_are_the_signed_ones(*forged, *signed_bytes, f.name);
  }
}

// The signed fixture as the tax authority sends it back: its code MCCQT carries an Id, a signature of the tax
// authority over the invoice data, the code and its signing time stands under DSCKS/CQT, and the invoice travels
// in a TDiep envelope.
std::string tax_authority_envelope(const std::string& seller_signed) {
  // The new signature refers to the code as "#MCCQT", which needs an element with that Id. Adding
  // it leaves the seller's signature intact, since that signature does not cover MCCQT.
  std::string xml = replaced(seller_signed, "<MCCQT>", "<MCCQT Id=\"MCCQT\">");
  // This is still a template without digests or a signature value; the caller has to pass the
  // result to sign_with_xmlsec1. Every edit of signed parts has to come before that.
  xml = replaced(xml, "<CQT/>", "<CQT>" + tax_authority_signature_template("ID_HD_0001", "MCCQT") + "</CQT>");
  // Takes HDon with both its tags. "<HDon>" cannot match inside "<DLHDon", nor "</HDon>" inside
  // "</DLHDon>". The text before it is kept in front of the envelope, so an XML declaration stays
  // first.
  const std::size_t start = xml.find("<HDon>");
  const std::size_t end = xml.find("</HDon>") + std::string("</HDon>").size();
  // The envelope has a TTChung of its own, with PBan, MST and SLuong, names the invoice uses too.
  // The reader must not take these for the invoice's values.
  return xml.substr(0, start) +
         "<TDiep><TTChung><PBan>2.0.0</PBan><MNGui>TCT</MNGui><MLTDiep>202</MLTDiep><MST>0312345678</MST>"
         "<SLuong>1</SLuong></TTChung><DLieu>" +
         xml.substr(start, end - start) + "</DLieu></TDiep>" + xml.substr(end);
}

TEST(EinvoiceXml, TaxAuthorityEnvelopeAgreesWithXmlsec1) {
  ASSERT_TRUE(program_on_path("xmlsec1")) << "xmlsec1 is not installed (scripts/install-deps.sh installs it)";
  TempDir dir;
  const SigningIdentity tax_authority = make_signing_identity(dir.path(), "0100231226", "TONG CUC THUE", "cqt");
  const std::string seller_signed = einvoice_fixture("signed_sha256.xml");
  std::string log;
  // The Id picks the signature to fill in, so the seller's existing one is not signed again.
  const std::string envelope =
      sign_with_xmlsec1(tax_authority_envelope(seller_signed), tax_authority, dir.path(), &log, "CQTSignature");
  ASSERT_FALSE(envelope.empty()) << log;
  ASSERT_TRUE(envelope.starts_with("<?xml") && envelope.find("<TDiep>") != std::string::npos);

  auto invoice = verify_invoice_xml(envelope);
  ASSERT_OK(invoice);
  auto plain = verify_invoice_xml(seller_signed);
  ASSERT_OK(plain);
  EXPECT_EQ(without_hash_and_signatures(*invoice), without_hash_and_signatures(*plain));
  // The canonical bytes of this reference have MCCQT itself as their root element, so its value is
  // read from the root and not through a path.
  const auto code = xmlsec1_signed_bytes(envelope, dir.path(), "#MCCQT", "CQTSignature");
  ASSERT_TRUE(code) << "xmlsec1 printed no canonical bytes for #MCCQT";
  auto code_tree = XmlDom::parse(*code);
  ASSERT_OK(code_tree);
  EXPECT_EQ(invoice->tax_authority_code, value_of(xmlDocGetRootElement(code_tree->doc())));
  // The same invoice data, this time as digested for the tax authority's signature rather than the
  // seller's.
  const auto invoice_bytes = xmlsec1_signed_bytes(envelope, dir.path(), "#ID_HD_0001", "CQTSignature");
  ASSERT_TRUE(invoice_bytes);
  expect_values_are_the_signed_ones(*invoice, *invoice_bytes, "envelope");

  ASSERT_EQ(invoice->signatures.size(), 2u);
  const InvoiceSignature& seller = invoice->signatures[0];
  const InvoiceSignature& authority = invoice->signatures[1];
  EXPECT_EQ(seller.role, "seller");
  EXPECT_EQ(authority.role, "tax_authority");
  EXPECT_EQ(authority.subject, "CN=TONG CUC THUE (chung thu thu nghiem),C=VN");
  EXPECT_EQ(authority.signing_time, "2025-01-15T11:00:00");
  EXPECT_EQ(authority.reference_uris, (std::vector<std::string>{"#ID_HD_0001", "#MCCQT", "#CQTSigningTime"}));

  // The verdicts, the signed envelope and the envelope with the tax authority's code changed, against xmlsec1's.
  const std::string changed_code =
      replaced(envelope, ">00A1B2C3D4E5F6A7B8C9D0E1F2</MCCQT>", ">00A1B2C3D4E5F6A7B8C9D0E1F3</MCCQT>");
  for (const auto& [name, xml] :
       {std::pair<std::string, std::string>{"signed", envelope}, {"code changed", changed_code}}) {
    auto ours = verify_invoice_xml(xml);
    ASSERT_OK(ours) << name << ": " << ours.error();
    // Signatures come in document order, the seller's before the tax authority's. The references
    // point into `ours`, which lives for this round of the loop.
    const struct {
      std::string node_id;
      const InvoiceSignature& sig;
    } pairs[] = {{"SellerSignature", ours->signatures.at(0)}, {"CQTSignature", ours->signatures.at(1)}};
    for (const auto& p : pairs) {
      // xmlsec1 checks one signature at a time, by its Id. The comparison of two booleans demands
      // agreement in both directions, on valid and on invalid.
      const bool xmlsec1_valid = xmlsec1_verifies(xml, dir.path(), &log, p.node_id);
      EXPECT_EQ(p.sig.mathematical_status == "valid_untrusted_certificate", xmlsec1_valid)
          << name << ", " << p.node_id << ": " << p.sig.mathematical_status << "\n"
          << log;
    }
  }
  // The code is shown as it now stands in the file, and only the signature that covers it fails.
  // The warnings name #MCCQT alone, so the other two references still match.
  auto tampered = verify_invoice_xml(changed_code);
  ASSERT_OK(tampered);
  EXPECT_EQ(tampered->tax_authority_code, "00A1B2C3D4E5F6A7B8C9D0E1F3");
  EXPECT_EQ(tampered->signatures.at(0).mathematical_status, "valid_untrusted_certificate");
  EXPECT_EQ(tampered->signatures.at(1).mathematical_status, "invalid");
  EXPECT_EQ(tampered->signatures.at(1).warnings,
            (std::vector<std::string>{"Có Reference/DigestValue không hợp lệ",
                                      "Reference \"#MCCQT\" (mã của cơ quan thuế MCCQT) có DigestValue không khớp: "
                                      "phần này đã bị thay đổi sau khi ký"}));
}

}  // namespace
}  // namespace sokara::einvoice_xml

// Verification of an invoice's captured signatures against one document tree, and their binding to HDon/DLHDon.
#include <fmt/format.h>

#include "einvoice_xml/invoice_checks.h"
#include "einvoice_xml/xml_dom.h"
#include "einvoice_xml/xml_signature.h"

namespace sokara::einvoice_xml {
namespace {

// Signatures verified in one file; an invoice carries a handful (seller, buyer, tax authority).
constexpr std::size_t kMaxVerifiedSignatures = 16;
// Canonical bytes written for one file: the seller, the buyer and the tax authority may each cover the invoice data
// again, and canonical form writes an empty element in full, so a few times the file, and never less than a floor.
constexpr std::size_t kCanonicalBytesPerInputByte = 6;
constexpr std::size_t kCanonicalBytesFloor = 1024 * 1024;

std::string_view local_name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// The only element child of `parent` named `name`; null when there is none or more than one.
const xmlNode* only_child(const xmlNode* parent, std::string_view name) {
  const xmlNode* found = nullptr;
  for (const xmlNode* n = parent->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || local_name(n) != name) continue;
    if (found) return nullptr;
    found = n;
  }
  return found;
}

// The element at HDon/DLHDon in the tree, HDon being the document element or the one HDon of a transmission
// envelope TDiep/DLieu. Null when it is not exactly one, so that no reference can be taken as bound to a guessed
// element.
const xmlNode* invoice_element(const XmlDom& dom) {
  const xmlNode* root = xmlDocGetRootElement(dom.doc());
  if (root && local_name(root) == "TDiep") {
    const xmlNode* data = only_child(root, "DLieu");
    root = data ? only_child(data, "HDon") : nullptr;
  }
  if (!root || local_name(root) != "HDon") return nullptr;
  return only_child(root, "DLHDon");
}

void set_outcome(InvoiceSignature& sig, std::string_view mathematical, std::string_view trust, std::string warning) {
  sig.mathematical_status = mathematical;
  sig.trust_status = trust;
  sig.warnings.push_back(std::move(warning));
}

void set_all(ParsedInvoice& invoice, std::string_view mathematical, std::string_view trust,
             const std::string& warning) {
  for (InvoiceSignature& sig : invoice.signatures) set_outcome(sig, mathematical, trust, warning);
}

bool inside(const xmlNode* node, const xmlNode* ancestor) {
  for (const xmlNode* n = node; n; n = n->parent) {
    if (n == ancestor) return true;
  }
  return false;
}

// True when an element named SigningTime is among the first nodes under `node` (a signed property is small).
bool holds_signing_time(const xmlNode* node) {
  std::size_t budget = 256;
  std::vector<const xmlNode*> pending{node};
  while (!pending.empty() && budget-- > 0) {
    const xmlNode* n = pending.back();
    pending.pop_back();
    if (n->type == XML_ELEMENT_NODE && local_name(n) == "SigningTime") return true;
    for (const xmlNode* c = n->children; c; c = c->next) pending.push_back(c);
  }
  return false;
}

// What a reference covers, in the user's words: the invoice data, the signing time, the tax authority's code.
std::string covered_part(const ReferenceCheck& check, const xmlNode* invoice, const xmlNode* signature) {
  if (!check.target) return "toàn bộ tài liệu";
  if (check.target == invoice) return "dữ liệu hóa đơn DLHDon";
  if (inside(check.target, signature)) {
    return holds_signing_time(check.target) ? "thời điểm ký trong chữ ký" : "đối tượng trong chữ ký";
  }
  if (local_name(check.target) == "MCCQT") return "mã của cơ quan thuế MCCQT";
  return fmt::format("phần tử {}", local_name(check.target));
}

// One warning per failing reference, naming it and what it covers.
void name_failing_references(const ReadSignature& read, const SignatureCheck& check, const xmlNode* invoice,
                             InvoiceSignature& sig) {
  for (std::size_t i = 0; i < check.references.size(); ++i) {
    const ReferenceCheck& r = check.references[i];
    if (r.valid()) continue;
    const std::string& uri = read.references[i].uri;
    if (r.processing_failed && !r.target && !r.whole_document) {
      sig.warnings.push_back(fmt::format("Reference \"{}\" không trỏ tới phần tử nào trong tài liệu", uri));
    } else if (r.processing_failed || !r.has_computed) {
      sig.warnings.push_back(fmt::format("Reference \"{}\" ({}) không chuẩn hóa được để tính DigestValue", uri,
                                         covered_part(r, invoice, read.element)));
    } else {
      sig.warnings.push_back(
          fmt::format("Reference \"{}\" ({}) có DigestValue không khớp: phần này đã bị thay đổi sau khi ký", uri,
                      covered_part(r, invoice, read.element)));
    }
  }
}

void verify_one(const XmlDom& dom, xmlNode* element, const xmlNode* invoice, const std::string& document_id,
                CanonicalBudget& budget, InvoiceSignature& sig) {
  auto read = read_signature(element);
  if (!read) {
    set_outcome(sig, "error", "not_verified", fmt::format("Không parse được XMLDSig: {}", read.error()));
    return;
  }
  sig.certificate_subject = signing_certificate_subject(*read);
  sig.reference_uris.clear();
  for (const SignatureReference& ref : read->references) {
    if (ref.has_uri) sig.reference_uris.push_back(ref.uri);
  }
  auto check = verify_signature(dom, *read, budget);
  if (!check) {
    set_outcome(sig, "error", "not_verified", fmt::format("Không xác minh được XMLDSig: {}", check.error()));
    return;
  }
  if (check->valid()) {
    // Bound only when a reference written "#" + Id designates the HDon/DLHDon element itself: the same URI
    // resolved to an element elsewhere (a copy moved aside by a wrapping attack) does not cover the invoice.
    const std::string expected = "#" + document_id;
    bool bound = false;
    for (std::size_t i = 0; i < read->references.size(); ++i) {
      const SignatureReference& ref = read->references[i];
      if (ref.has_uri && ref.uri == expected && invoice && check->references[i].target == invoice) bound = true;
    }
    if (bound) {
      sig.mathematical_status = "valid_untrusted_certificate";
      sig.trust_status = "embedded_certificate_not_trusted";
    } else {
      set_outcome(sig, "valid_but_not_bound_to_invoice", "not_accepted",
                  fmt::format("Chữ ký không tham chiếu đúng DLHDon {}", expected));
    }
    return;
  }
  sig.mathematical_status = "invalid";
  sig.trust_status = "not_verified";
  if (!check->signature_value_valid) sig.warnings.push_back("SignatureValue không hợp lệ");
  for (const ReferenceCheck& r : check->references) {
    if (!r.valid()) {
      sig.warnings.push_back("Có Reference/DigestValue không hợp lệ");
      break;
    }
  }
  name_failing_references(*read, *check, invoice, sig);
}

}  // namespace

void verify_invoice_signatures(std::string_view text, const TreeShape& shape, xmlDoc* built, ParsedInvoice& invoice) {
  if (invoice.signatures.empty()) {
    // No captured signature: a tree would only be built to compare a count of zero with what it lists, and a
    // mismatch there changes no record. Nothing to do.
    return;
  }
  if (invoice.signatures.size() > kMaxVerifiedSignatures) {
    set_all(invoice, "error", "not_verified",
            fmt::format("Không xác minh được XMLDSig: tệp có {} chữ ký, vượt giới hạn {} chữ ký",
                        invoice.signatures.size(), kMaxVerifiedSignatures));
    return;
  }
  if (Status s = check_tree_shape(shape); !s) {
    set_all(invoice, "error", "not_verified", fmt::format("Không dựng được DOM để xác minh: {}", s.error()));
    return;
  }
  QuietLibxml2 quiet;
  auto dom = built ? Result<XmlDom>(XmlDom::borrow(built)) : XmlDom::parse(text);
  if (!dom) {
    set_all(invoice, "error", "not_verified", fmt::format("Không dựng được DOM để xác minh: {}", dom.error()));
    return;
  }
  const std::vector<xmlNode*> elements = dom->signature_elements();
  if (elements.size() != invoice.signatures.size()) {
    set_all(invoice, "error", "not_accepted", "Số lượng XMLDSig không khớp metadata; từ chối ghép chữ ký");
    return;
  }
  const xmlNode* invoice_node = invoice_element(*dom);
  CanonicalBudget budget(std::max(kCanonicalBytesFloor, kCanonicalBytesPerInputByte * text.size()));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    verify_one(*dom, elements[i], invoice_node, invoice.document_id, budget, invoice.signatures[i]);
  }
}

}  // namespace sokara::einvoice_xml

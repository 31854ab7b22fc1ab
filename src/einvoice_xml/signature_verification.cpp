// Verification of an invoice's captured signatures against one document tree, and their binding to HDon/DLHDon.
#include <fmt/format.h>

#include "einvoice_xml/invoice_checks.h"
#include "einvoice_xml/xml_dom.h"
#include "einvoice_xml/xml_signature.h"

namespace sokara::einvoice_xml {
namespace {

std::string_view local_name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// The element at HDon/DLHDon in the tree: the document element HDon and its one child DLHDon (any prefix). Null
// when there is not exactly one, so that no reference can be taken as bound to a guessed element.
const xmlNode* invoice_element(const XmlDom& dom) {
  const xmlNode* root = xmlDocGetRootElement(dom.doc());
  if (!root || local_name(root) != "HDon") return nullptr;
  const xmlNode* found = nullptr;
  for (const xmlNode* n = root->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || local_name(n) != "DLHDon") continue;
    if (found) return nullptr;
    found = n;
  }
  return found;
}

void set_outcome(InvoiceSignature& sig, std::string_view mathematical, std::string_view trust, std::string warning) {
  sig.mathematical_status = mathematical;
  sig.trust_status = trust;
  sig.warnings.push_back(std::move(warning));
}

void verify_one(const XmlDom& dom, xmlNode* element, const xmlNode* invoice, const std::string& document_id,
                InvoiceSignature& sig) {
  auto read = read_signature(element);
  if (!read) {
    set_outcome(sig, "error", "not_verified", fmt::format("Không parse được XMLDSig: {}", read.error()));
    return;
  }
  sig.reference_uris.clear();
  for (const SignatureReference& ref : read->references) {
    if (ref.has_uri) sig.reference_uris.push_back(ref.uri);
  }
  auto check = verify_signature(dom, *read);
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
}

}  // namespace

void verify_invoice_signatures(std::string_view text, ParsedInvoice& invoice) {
  if (invoice.signatures.empty()) {
    // No captured signature: a tree would only be built to compare a count of zero with what it lists, and a
    // mismatch there changes no record. Nothing to do.
    return;
  }
  QuietLibxml2 quiet;  // canonicalisation reports its failures through the thread's handler too
  auto dom = XmlDom::parse(text);
  if (!dom) {
    for (InvoiceSignature& sig : invoice.signatures) {
      set_outcome(sig, "error", "not_verified", fmt::format("Không dựng được DOM để xác minh: {}", dom.error()));
    }
    return;
  }
  const std::vector<xmlNode*> elements = dom->signature_elements();
  if (elements.size() != invoice.signatures.size()) {
    for (InvoiceSignature& sig : invoice.signatures) {
      set_outcome(sig, "error", "not_accepted", "Số lượng XMLDSig không khớp metadata; từ chối ghép chữ ký");
    }
    return;
  }
  const xmlNode* invoice_node = invoice_element(*dom);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    verify_one(*dom, elements[i], invoice_node, invoice.document_id, invoice.signatures[i]);
  }
}

}  // namespace sokara::einvoice_xml

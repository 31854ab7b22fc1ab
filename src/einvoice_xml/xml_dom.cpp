/*
 * Turns XML text into a libxml2 tree, or wraps a tree built elsewhere, and answers lookups by
 * identifier and by signature element. Parsing refuses text that is not well formed or carries a
 * DTD; both ways in then meet in one constructor, whose walk fills the identifier index and the
 * verdict on namespace declarations. The index holds bare node pointers, good only while the tree
 * is neither freed nor restructured. The shape limits are a separate check, which parsing does not
 * apply itself.
 */
#include "einvoice_xml/xml_dom.h"

#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <mutex>

#include "core/utf8.h"
#include "einvoice_xml/canonical_xml.h"

namespace sokara::einvoice_xml {
namespace {

// An empty handler rather than a null one: with null, libxml2 falls back to its generic error
// output.
void ignore_structured_error(void*, xmlErrorPtr) {}

void prepare_libxml2() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// Recurses into children but loops over siblings, so the stack grows with the depth of the
// document and not with its width. An element is entered before its descendants, which keeps the
// list of each value in document order.
void index_ids(xmlNode* node, std::unordered_map<std::string, std::vector<xmlNode*>>& ids, Status& namespaces) {
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    // Once a declaration has failed the test is skipped, so the first failure in document order is
    // the one kept.
    if (namespaces && n->nsDef) namespaces = check_namespace_declarations(n);
    for (xmlAttr* a = n->properties; a; a = a->next) {
      if (a->ns) continue;
      const std::string_view name = reinterpret_cast<const char*>(a->name);
      if (name != "Id" && name != "ID" && name != "id") continue;
      ids[node_text(reinterpret_cast<xmlNode*>(a))].push_back(n);
    }
    index_ids(n->children, ids, namespaces);
  }
}

}  // namespace

// The comma operator makes the library's initialisation run before the old handler is read.
QuietLibxml2::QuietLibxml2()
    : previous_((prepare_libxml2(), xmlStructuredError)), previous_context_(xmlStructuredErrorContext) {
  xmlSetStructuredErrorFunc(nullptr, ignore_structured_error);
}

QuietLibxml2::~QuietLibxml2() { xmlSetStructuredErrorFunc(previous_context_, previous_); }

bool is_element(const xmlNode* node, std::string_view ns, std::string_view name) {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         reinterpret_cast<const char*>(node->ns->href) == ns && reinterpret_cast<const char*>(node->name) == name;
}

bool attribute_value(const xmlNode* element, const char* name, std::string& out) {
  xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
  if (!value) return false;
  out = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return true;
}

std::string node_text(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return {};
  std::string out = reinterpret_cast<const char*>(content);
  xmlFree(content);
  return out;
}

Result<XmlDom> XmlDom::parse(std::string_view text) {
  prepare_libxml2();
  QuietLibxml2 quiet;
  // libxml2 takes the length as an int, so a larger size would not survive the cast below.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return Err::invalid_input("tài liệu quá lớn");
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return Err::failed("không cấp phát được bộ phân tích XML");
  // No XML_PARSE_NOENT, DTDLOAD, DTDATTR or XINCLUDE: nothing outside the text is read or expanded. HUGE lifts
  // libxml2's limits on one text, name or attribute value (10 MB) and on its name dictionary, which a file within
  // the reader's size limit may pass; the reader's own limits (size, depth) hold instead. The declared encoding is
  // overridden: the bytes were checked as UTF-8 and the streaming reader read them as such.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT | XML_PARSE_HUGE;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "invoice.xml", "UTF-8", options);
  std::string error;
  if (!doc || !ctxt->wellFormed) {
    // The error record belongs to the parser context, so its message and line are copied before
    // the context is freed.
    xmlErrorPtr last = xmlCtxtGetLastError(ctxt);
    error = last && last->message ? std::string(trim_unicode_space(last->message)) : "tài liệu XML không hợp lệ";
    if (last && last->line > 0) error = fmt::format("{} (dòng {})", error, last->line);
  }
  xmlFreeParserCtxt(ctxt);
  if (!error.empty()) {
    if (doc) xmlFreeDoc(doc);
    return Err::invalid_input(error);
  }
  if (doc->intSubset || doc->extSubset) {
    xmlFreeDoc(doc);
    return Err::invalid_input("tài liệu chứa DTD");
  }
  return XmlDom(doc, true);
}

XmlDom XmlDom::borrow(xmlDoc* doc) { return XmlDom(doc, false); }

// The limits are inclusive: 256 attributes on one element pass and 257 are refused. The first
// limit exceeded, in the order tested here, gives the reason.
Status check_tree_shape(const TreeShape& shape) {
  if (shape.nodes > kMaxTreeNodes) {
    return Err::invalid_input(fmt::format("tài liệu có {} nút, vượt giới hạn {} nút", shape.nodes, kMaxTreeNodes));
  }
  if (shape.most_attributes > kMaxTreeAttributesPerElement) {
    return Err::invalid_input(fmt::format("một phần tử có {} thuộc tính, vượt giới hạn {}", shape.most_attributes,
                                          kMaxTreeAttributesPerElement));
  }
  if (shape.distinct_names > kMaxTreeDistinctNames) {
    return Err::invalid_input(fmt::format("tài liệu có hơn {} tên khác nhau", kMaxTreeDistinctNames));
  }
  if (shape.namespace_lookup_steps > kMaxTreeNamespaceLookupSteps) {
    return Err::invalid_input(
        fmt::format("tài liệu có quá nhiều phần tử trong namespace nằm sâu ({} bước tra cứu, giới hạn {})",
                    shape.namespace_lookup_steps, kMaxTreeNamespaceLookupSteps));
  }
  if (shape.most_namespaces_in_scope > kMaxTreeNamespacesInScope) {
    return Err::invalid_input(fmt::format("có {} khai báo namespace cùng hiệu lực, vượt giới hạn {}",
                                          shape.most_namespaces_in_scope, kMaxTreeNamespacesInScope));
  }
  return Status::Ok();
}

XmlDom::XmlDom(xmlDoc* doc, bool owned) : doc_(doc), owned_(owned) {
  index_ids(xmlDocGetRootElement(doc_), ids_, namespaces_absolute_);
}

XmlDom::XmlDom(XmlDom&& other) noexcept
    : doc_(other.doc_),
      owned_(other.owned_),
      ids_(std::move(other.ids_)),
      namespaces_absolute_(std::move(other.namespaces_absolute_)) {
  // A null document marks the source as empty, so its destructor frees nothing. The indexed
  // pointers stay good because the tree itself does not move.
  other.doc_ = nullptr;
}

XmlDom& XmlDom::operator=(XmlDom&& other) noexcept {
  if (this != &other) {
    if (doc_ && owned_) xmlFreeDoc(doc_);
    doc_ = other.doc_;
    owned_ = other.owned_;
    ids_ = std::move(other.ids_);
    namespaces_absolute_ = std::move(other.namespaces_absolute_);
    other.doc_ = nullptr;
  }
  return *this;
}

XmlDom::~XmlDom() {
  if (doc_ && owned_) xmlFreeDoc(doc_);
}

std::vector<xmlNode*> XmlDom::signature_elements() const {
  std::vector<xmlNode*> out;
  // Iterative pre-order walk: document order without recursion.
  xmlNode* node = xmlDocGetRootElement(doc_);
  while (node) {
    if (is_element(node, kXmlDsigNamespace, "Signature")) out.push_back(node);
    if (node->children && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    // Climbs until an ancestor has a next sibling. Reaching the document node ends the walk, as
    // nothing lies beyond it.
    while (node && !node->next) {
      node = node->parent;
      if (node && node->type == XML_DOCUMENT_NODE) node = nullptr;
    }
    if (node) node = node->next;
  }
  return out;
}

const std::vector<xmlNode*>& XmlDom::elements_with_id(std::string_view value) const {
  // A shared empty list lets an unknown identifier return a reference too. The reference to a
  // found list lasts only while this object keeps its index.
  static const std::vector<xmlNode*> kNone;
  const auto it = ids_.find(std::string(value));
  return it == ids_.end() ? kNone : it->second;
}

}  // namespace sokara::einvoice_xml

// A libxml2 document tree built safely from text already screened by the streaming reader (no network, no DTD
// loading, no entity substitution), or built by the reader itself, with its same-document identifiers indexed. The
// reader's limits are the tree's: libxml2's own per-text and per-name limits are lifted, so that every file the reader
// accepts can be built, and the shape of a file (counted by the reader) decides beforehand whether its tree is small
// enough to build.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace sokara::einvoice_xml {

inline constexpr std::string_view kXmlDsigNamespace = "http://www.w3.org/2000/09/xmldsig#";

// While alive, libxml2 reports nothing on this thread (its failures are read from return values and contexts);
// the thread's previous handler is restored afterwards.
class QuietLibxml2 {
 public:
  QuietLibxml2();
  ~QuietLibxml2();
  QuietLibxml2(const QuietLibxml2&) = delete;
  QuietLibxml2& operator=(const QuietLibxml2&) = delete;

 private:
  xmlStructuredErrorFunc previous_;
  void* previous_context_;
};

// What the streaming reader counted of a document, enough to tell what its tree would cost.
struct TreeShape {
  std::size_t nodes = 0;                     // elements, texts, comments and instructions; an attribute counts three
  std::size_t most_attributes = 0;           // on one element, namespace declarations included
  std::size_t most_namespaces_in_scope = 0;  // namespace declarations in scope at one element
  std::size_t distinct_names = 0;  // names, namespace URIs and middling white-space runs (libxml2 interns them)
  // libxml2 looks up the namespace of each element and attribute in one through its ancestors: their depths, summed.
  std::size_t namespace_lookup_steps = 0;
};

inline constexpr std::size_t kMaxTreeNodes = 1'000'000;
inline constexpr std::size_t kMaxTreeAttributesPerElement = 256;
inline constexpr std::size_t kMaxTreeNamespacesInScope = 64;
inline constexpr std::size_t kMaxTreeDistinctNames = 20'000;
inline constexpr std::size_t kMaxTreeNamespaceLookupSteps = 32'000'000;

// Refuses, with the reason, a shape whose tree would take too much memory (nodes) or time: libxml2 compares each
// attribute of an element with the others, resolves each prefix through the declarations in scope and then through
// the ancestors, and keeps its names in a dictionary that slows down past some tens of thousands of entries.
Status check_tree_shape(const TreeShape& shape);

class XmlDom {
 public:
  // Parses UTF-8 text (whatever encoding its declaration names); the error is libxml2's description.
  static Result<XmlDom> parse(std::string_view text);

  // A tree built and owned elsewhere (einvoice_xml/token_tree.h), indexed as a parsed one is; it must outlive the
  // XmlDom, which never frees it.
  static XmlDom borrow(xmlDoc* doc);

  XmlDom(XmlDom&& other) noexcept;
  XmlDom& operator=(XmlDom&& other) noexcept;
  XmlDom(const XmlDom&) = delete;
  XmlDom& operator=(const XmlDom&) = delete;
  ~XmlDom();

  xmlDoc* doc() const { return doc_; }

  // Elements in the XML Signature namespace with local name Signature, in document order (any prefix).
  std::vector<xmlNode*> signature_elements() const;

  // The elements carrying an attribute without namespace named Id, ID or id with this value, in document order.
  const std::vector<xmlNode*>& elements_with_id(std::string_view value) const;

  // Fails when some namespace declaration of the document has a URI that Canonical XML refuses (relative or
  // unparsable): then no part of the document can be canonicalised, as with libxml2's own canonicaliser.
  const Status& namespaces_absolute() const { return namespaces_absolute_; }

 private:
  XmlDom(xmlDoc* doc, bool owned);

  xmlDoc* doc_ = nullptr;
  bool owned_ = true;
  std::unordered_map<std::string, std::vector<xmlNode*>> ids_;
  Status namespaces_absolute_;
};

// True when `node` is an element in namespace `ns` (exact text) with local name `name`.
bool is_element(const xmlNode* node, std::string_view ns, std::string_view name);

// Copies the value of the attribute without namespace named `name` into `out`; false when there is none.
bool attribute_value(const xmlNode* element, const char* name, std::string& out);

// The text content of a node and its descendants.
std::string node_text(const xmlNode* node);

}  // namespace sokara::einvoice_xml

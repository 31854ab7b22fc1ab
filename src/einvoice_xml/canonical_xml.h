// Canonical XML 1.0 and 1.1 and Exclusive XML Canonicalization 1.0, each with or without comments, of a subtree of a
// libxml2 tree, written to a sink in one walk whose work is linear in what it writes: namespace scope is carried down
// the walk (never searched for again at each element), so neither depth nor the number of namespaces in scope makes
// an element cost more. It renders byte for byte what libxml2's xmlC14NExecute renders for the same node-set.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace sokara::einvoice_xml {

enum class CanonicalMode { C14n10, C14n11, Exclusive10 };

struct CanonicalMethod {
  CanonicalMode mode = CanonicalMode::C14n10;
  bool with_comments = false;
  // Exclusive canonicalisation only: the InclusiveNamespaces PrefixList ("#default" names the default namespace).
  std::vector<std::string> inclusive_prefixes;
};

// The node-set written: every node of the subtree under `apex` (the whole document when null), without the subtree
// of `excluded` (the enveloping signature of the enveloped transform), comments only when the method keeps them.
struct CanonicalSubset {
  const xmlNode* apex = nullptr;
  const xmlNode* excluded = nullptr;
};

// Receives the canonical bytes in pieces. An error stops the walk and is returned as it is.
class CanonicalSink {
 public:
  virtual ~CanonicalSink() = default;
  virtual Status write(std::string_view bytes) = 0;
};

// Fails when a namespace declared on `element` has a URI that Canonical XML refuses: relative, or (as libxml2
// judges) unparsable, or without an authority outside the urn and dav schemes.
Status check_namespace_declarations(const xmlNode* element);

// Writes the canonical form of `subset` of `doc`. Fails, as Canonical XML requires, on a namespace declaration whose
// URI is relative or cannot be parsed (on the subset and on the ancestors of its apex), and with the sink's error.
Status write_canonical_xml(const xmlDoc* doc, const CanonicalSubset& subset, const CanonicalMethod& method,
                           CanonicalSink& sink);

}  // namespace sokara::einvoice_xml

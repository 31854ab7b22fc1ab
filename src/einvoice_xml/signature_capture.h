// What the streaming pass learns about each XML signature as it goes by (role, subject, signing time, algorithms,
// references), and the namespace rule that refuses a Signature under DSCKS outside the XML Signature namespace, with
// one exception: an empty, namespace-less placeholder that some invoice generators write is passed over. A Signature
// is in that namespace as XML Namespaces says: by the URI its prefix (or the default namespace) is bound to in scope,
// whatever the prefix and wherever the declaration stands.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "einvoice_xml/parsed_invoice.h"
#include "xml_tokenizer/xml_tokenizer.h"

namespace sokara::einvoice_xml {

// Where a tag stands, as far as signatures are concerned; the streaming pass works it out from the element stack.
struct SignaturePlace {
  bool under_dscks = false;        // its path (for a self-closing tag, its parent's) contains "/DSCKS/"
  std::string_view role;           // "seller", "tax_authority", "buyer" or "unknown", from the path
  bool without_namespace = false;  // written without prefix and with no default namespace in scope
  // A Signature tag whose prefix (or, without one, the default namespace) is bound to the XML Signature URI in scope.
  bool in_xmldsig = false;
};

// What became of a start tag.
enum class SignatureTag {
  Other,        // not a signature, or one opened for capture
  Placeholder,  // an empty placeholder: the pass checks that nothing but white space comes before its end tag
};

class SignatureCapture {
 public:
  // A start tag; refuses a Signature under DSCKS outside the XML Signature namespace (see SignatureTag).
  Result<SignatureTag> start_tag(const SignaturePlace& place, std::string_view qualified_name,
                                 const std::vector<XmlAttribute>& attributes);
  // A self-closing tag; `place` is worked out from its parent's path.
  Status empty_tag(const SignaturePlace& place, std::string_view qualified_name,
                   const std::vector<XmlAttribute>& attributes);
  // An end tag, before the element leaves the stack.
  void end_tag(std::string_view local);
  // The whole character data of an element with local name `local`, decoded, trimmed and not empty.
  void text(std::string_view local, std::string_view value);

  // How many signatures have been captured so far.
  std::size_t captured() const { return done_.size(); }

  // The signatures whose end tag came, in that order.
  std::vector<InvoiceSignature> take() { return std::move(done_); }

 private:
  Result<SignatureTag> namespace_rule(const SignaturePlace& place, std::string_view qualified_name,
                                      bool& in_namespace) const;
  Status examine(std::string_view local, const std::vector<XmlAttribute>& attributes);

  std::optional<InvoiceSignature> open_;
  std::vector<InvoiceSignature> done_;
};

// The refusal of a Signature under DSCKS outside the XML Signature namespace.
inline constexpr std::string_view kSignatureOutsideXmlDsig = "Phần chữ ký chứa Signature không thuộc namespace XMLDSig";

}  // namespace sokara::einvoice_xml

// What the streaming pass learns about each XML signature as it goes by (role, subject, signing time, algorithms,
// references), and the namespace rule that refuses a Signature under DSCKS outside the XML Signature namespace.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "einvoice_xml/parsed_invoice.h"
#include "xml_tokenizer/xml_tokenizer.h"

namespace sokara::einvoice_xml {

class SignatureCapture {
 public:
  // A start tag; `path` ends with the element's own local name.
  Status start_tag(std::string_view path, std::string_view local, const std::vector<XmlAttribute>& attributes);
  // A self-closing tag; `parent_path` is the path of the element that holds it.
  Status empty_tag(std::string_view parent_path, std::string_view local, const std::vector<XmlAttribute>& attributes);
  // An end tag, before the element leaves the stack.
  void end_tag(std::string_view local);
  // A decoded, trimmed, non-empty text directly inside an element with local name `local`.
  void text(std::string_view local, std::string_view value);

  // The signatures whose end tag came, in that order.
  std::vector<InvoiceSignature> take() { return std::move(done_); }

 private:
  Status namespace_rule(std::string_view path, std::string_view local, const std::vector<XmlAttribute>& attributes,
                        bool& in_namespace) const;
  Status examine(std::string_view local, const std::vector<XmlAttribute>& attributes);

  std::optional<InvoiceSignature> open_;
  std::vector<InvoiceSignature> done_;
};

}  // namespace sokara::einvoice_xml

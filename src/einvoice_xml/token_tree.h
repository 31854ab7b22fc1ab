// A libxml2 document tree built from the streaming reader's tokens as they go by, so that a signed file is parsed
// once: node for node, namespace for namespace, the tree libxml2's parser builds from the same text (line ends
// normalised, references decoded, attribute values normalised, each namespace taken from the nearest declaration of
// its prefix). Whatever it cannot mirror with certainty (a name outside plain ASCII, a markup fault that the tokenizer
// lets by and libxml2 refuses, a namespace rule libxml2 applies with a warning) stops the building: the reader then
// lets libxml2 parse the text, as before, so that the outcome is the same either way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "einvoice_xml/xml_dom.h"
#include "xml_tokenizer/xml_tokenizer.h"

namespace sokara::einvoice_xml {

class TokenTree {
 public:
  TokenTree();
  ~TokenTree();
  TokenTree(const TokenTree&) = delete;
  TokenTree& operator=(const TokenTree&) = delete;

  // Adds one token, in the order the tokenizer read them (a tokenizer fault ends the reading before any tree is used).
  void add(const XmlToken& token);

  // Stops building and frees what was built.
  void abandon();

  // True while every token so far was mirrored.
  bool building() const { return doc_ != nullptr; }

  // The whole tree, when every token was mirrored and the document element closed; null otherwise. The caller owns it.
  XmlDocPtr take();

 private:
  void start_tag(const XmlToken& token, bool empty);
  void end_tag();
  void text(std::string_view raw);
  void cdata(std::string_view content);
  void comment(std::string_view content);
  void instruction(const XmlToken& token);
  void append(xmlNode* node);
  // Line ends normalised (and, in an attribute value, white space made spaces), references decoded: `raw` itself
  // when nothing changes, else a view of `value_`; false on a reference the reader refuses.
  bool decode(std::string_view raw, bool attribute, std::string_view& out);
  xmlNs* find_namespace(std::string_view prefix) const;
  static xmlChar* copy(std::string_view name);

  struct Binding {
    std::string_view prefix;
    xmlNs* ns;
  };
  struct Open {
    xmlNode* node;
    std::size_t bindings;  // where its declarations start in bindings_
  };

  xmlDoc* doc_ = nullptr;
  std::vector<Open> open_;
  std::vector<Binding> bindings_;
  bool first_token_ = true;
  bool root_seen_ = false;
  bool root_closed_ = false;
  bool after_cdata_ = false;
  std::string raw_;  // scratch: normalised text before decoding
  std::string value_;
  std::string terminated_;  // scratch: an attribute value ended by a zero byte
  std::vector<std::pair<std::string_view, std::string_view>> qualified_;  // scratch: namespace and local names
};

}  // namespace sokara::einvoice_xml

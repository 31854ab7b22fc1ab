// A libxml2 document tree built from the streaming reader's tokens as they go by, so that a signed file is parsed
// once: node for node, namespace for namespace, the tree libxml2's parser builds from the same text (line ends
// normalised, references decoded, attribute values normalised, each namespace taken from the nearest declaration of
// its prefix). Whatever it cannot mirror with certainty (a name outside plain ASCII, a markup fault that the tokenizer
// lets by and libxml2 refuses, a namespace rule libxml2 applies with a warning) stops the building: the reader then
// lets libxml2 parse the text, as before, so that the outcome is the same either way.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml_tokenizer/xml_tokenizer.h"

namespace sokara::einvoice_xml {

// The memory of one tree, handed out in blocks and given back whole; the thread keeps some blocks for its next tree.
class TreeArena {
 public:
  TreeArena();
  ~TreeArena();
  TreeArena(const TreeArena&) = delete;
  TreeArena& operator=(const TreeArena&) = delete;

  // `bytes` of zeroed memory, aligned for any libxml2 record.
  void* allocate(std::size_t bytes);
  // A copy of `text` ended by a zero byte.
  const xmlChar* copy(std::string_view text);
  // Everything handed out so far is void; blocks past what a thread keeps are freed.
  void release();

 private:
  struct Block {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size = 0;
  };
  void* take(std::size_t bytes);
  void trim();
  static std::vector<Block>& spare();  // the blocks this thread keeps between trees

  std::vector<Block> blocks_;
  std::size_t current_ = 0;  // the block being filled
  std::size_t used_ = 0;     // bytes of it handed out
};

class TokenTree {
 public:
  TokenTree();
  TokenTree(const TokenTree&) = delete;
  TokenTree& operator=(const TokenTree&) = delete;

  // Adds one token, in the order the tokenizer read them (a tokenizer fault ends the reading before any tree is used).
  void add(const XmlToken& token);

  // Stops building and gives back what was built.
  void abandon();

  // True while every token so far was mirrored.
  bool building() const { return doc_ != nullptr; }

  // The whole tree, when every token was mirrored and the document element closed; null otherwise. It stays this
  // TokenTree's: valid while it lives, and never to be freed or changed through libxml2.
  xmlDoc* tree();

 private:
  void start_tag(const XmlToken& token, bool empty);
  void end_tag();
  void text(std::string_view raw);
  void cdata(std::string_view content);
  void comment(std::string_view content);
  void instruction(const XmlToken& token);
  xmlNode* new_node(xmlElementType type, const xmlChar* name);
  void append(xmlNode* node);
  // Line ends normalised (and, in an attribute value, white space made spaces), references decoded: `raw` itself
  // when nothing changes, else a view of `value_`; false on a reference the reader refuses.
  bool decode(std::string_view raw, bool attribute, std::string_view& out);
  xmlNs* find_namespace(std::string_view prefix) const;
  xmlNs* xml_namespace();

  struct Binding {
    std::string_view prefix;
    xmlNs* ns;
  };

  TreeArena arena_;
  xmlDoc* doc_ = nullptr;
  std::vector<xmlNode*> open_;
  std::vector<std::size_t> marks_;  // where each open element's declarations start in bindings_
  std::vector<Binding> bindings_;
  bool first_token_ = true;
  bool root_closed_ = false;
  bool after_cdata_ = false;
  std::string raw_;  // scratch: normalised text before decoding
  std::string value_;
  std::vector<std::pair<std::string_view, std::string_view>> qualified_;  // scratch: namespace and local names
};

}  // namespace sokara::einvoice_xml

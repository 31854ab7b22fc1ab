/*
 * Builds a libxml2 document tree straight from tokenizer tokens, without running libxml2's parser.
 * add() passes each token to a handler that appends nodes to the innermost open element, while
 * parallel stacks track open elements and the namespace bindings in scope. Where libxml2 might
 * read a construct differently or reject it, the tree is abandoned: later tokens are ignored and
 * tree() returns null, on which signature verification parses the text itself. Nodes and strings
 * live in an arena that reuses blocks per thread, so they must not be freed through libxml2 and
 * last no longer than the arena's contents.
 */
#include "einvoice_xml/token_tree.h"

#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>

namespace sokara::einvoice_xml {
namespace {

constexpr std::string_view kXmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespaceUri = "http://www.w3.org/2000/xmlns/";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_all_space(std::string_view s) { return std::all_of(s.begin(), s.end(), is_space); }

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A name without colon in plain ASCII; names with other letters are left to libxml2.
bool is_plain_ncname(std::string_view s) {
  // The empty check has to come first, since both s[0] and begin() + 1 need at least one
  // character.
  return !s.empty() && is_name_start(s[0]) && std::all_of(s.begin() + 1, s.end(), is_name_char);
}

// Splits a qualified name into prefix ("" when none) and local name; false when it is not a plain one.
bool split_qname(std::string_view name, std::string_view& prefix, std::string_view& local) {
  // Splits at the first colon; a second one stays in the local name and fails there, so "a:b:c" is
  // refused.
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    prefix = {};
    local = name;
    return is_plain_ncname(name);
  }
  prefix = name.substr(0, colon);
  local = name.substr(colon + 1);
  return is_plain_ncname(prefix) && is_plain_ncname(local);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The XML declaration's pseudo-attributes as libxml2 reads them without a second thought: a 1.x version, then an
// optional UTF-8 encoding and an optional standalone yes or no, each after white space.
bool is_plain_xml_declaration(std::string_view s) {
  std::size_t i = 0;
  const auto skip_space = [&] {
    const std::size_t from = i;
    while (i < s.size() && is_space(s[i])) ++i;
    return i > from;
  };
  // Reads name, '=' and a quoted value at i, with white space allowed around the '='. The value
  // ends at the next quote of the same kind that opened it, and i moves past that quote.
  const auto pseudo = [&](std::string_view name, std::string_view& value) {
    const std::size_t from = i;
    if (s.substr(i, name.size()) != name) return false;
    i += name.size();
    skip_space();
    if (i >= s.size() || s[i] != '=') return (i = from, false);
    ++i;
    skip_space();
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return false;
    const std::size_t close = s.find(s[i], i + 1);
    if (close == std::string_view::npos) return false;
    value = s.substr(i + 1, close - i - 1);
    i = close + 1;
    return true;
  };
  std::string_view value;
  if (!skip_space() || !pseudo("version", value)) return false;
  // At least one digit must follow "1.", so "1.0" and "1.10" pass while "1." and "2.0" do not.
  if (value.size() < 3 || !value.starts_with("1.") ||
      !std::all_of(value.begin() + 2, value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // Without white space after the version, neither optional part is looked for, and the leftover
  // text fails the final comparison.
  bool spaced = skip_space();
  if (spaced && s.substr(i, 8) == "encoding") {
    if (!pseudo("encoding", value) || !equals_ignoring_case(value, "UTF-8")) return false;
    spaced = skip_space();
  }
  if (spaced && s.substr(i, 10) == "standalone") {
    if (!pseudo("standalone", value) || (value != "yes" && value != "no")) return false;
    skip_space();
  }
  // Leftover text means an unknown or misplaced part: with standalone before encoding, i stops at
  // "encoding" and the result is false.
  return i == s.size();
}

// `raw` with each "\r\n" and each lone "\r" made "\n", as an XML processor reads every line end.
void normalize_line_ends(std::string_view raw, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\r') {
      const std::size_t next = raw.find('\r', i);
      const std::size_t end = next == std::string_view::npos ? raw.size() : next;
      out.append(raw.substr(i, end - i));
      // The loop's increment then lands on the '\r' or the end. Since raw[i] is not '\r', end is
      // at least i + 1 and the subtraction cannot wrap.
      i = end - 1;
      continue;
    }
    // Only a '\n' directly after the '\r' is swallowed, so "\r\r\n" gives two line ends.
    if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    out += '\n';
  }
}

std::string_view namespace_uri(const xmlNs* ns) {
  return ns && ns->href ? std::string_view(reinterpret_cast<const char*>(ns->href)) : std::string_view();
}

}  // namespace

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kKeptBytes = 1024 * 1024;  // what a thread keeps for its next tree
constexpr std::size_t kAlign = alignof(std::max_align_t);

// One list per thread, so arenas hand blocks on without locking.
std::vector<TreeArena::Block>& TreeArena::spare() {
  thread_local std::vector<Block> blocks;
  return blocks;
}

// Takes the thread's kept blocks and leaves its list empty; a second arena alive on the same
// thread therefore starts with no blocks instead of sharing them.
TreeArena::TreeArena() { blocks_.swap(spare()); }

TreeArena::~TreeArena() {
  release();
  // Only an empty list is refilled. If another arena has already returned its blocks, these are
  // freed with the arena.
  if (spare().empty()) spare().swap(blocks_);
}

// Bump allocation: rounds the size up to the alignment (20 bytes become 32 when it is 16) and
// moves to the next block when the current one lacks room, leaving that remainder unused until
// release(). Growing blocks_ moves only the owners of the bytes, so pointers already handed out
// stay valid.
void* TreeArena::take(std::size_t bytes) {
  bytes = (bytes + kAlign - 1) / kAlign * kAlign;
  while (current_ < blocks_.size() && blocks_[current_].size - used_ < bytes) {
    ++current_;
    used_ = 0;
  }
  if (current_ == blocks_.size()) {
    Block block;
    // A request above 64 KiB gets a block of its own size, so a long text still lies in one piece.
    block.size = std::max(kBlockBytes, bytes);
    block.bytes = std::make_unique_for_overwrite<std::byte[]>(block.size);
    blocks_.push_back(std::move(block));
    used_ = 0;
  }
  void* out = blocks_[current_].bytes.get() + used_;
  used_ += bytes;
  return out;
}

// Zeroing is needed because new blocks are uninitialized and reused ones hold an earlier tree's
// bytes. Node code counts on it: a field that is not set reads as null.
void* TreeArena::allocate(std::size_t bytes) { return std::memset(take(bytes), 0, bytes); }

const xmlChar* TreeArena::copy(std::string_view text) {
  auto* out = static_cast<char*>(take(text.size() + 1));
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return reinterpret_cast<const xmlChar*>(out);
}

// Invalidates every pointer handed out, since the next take() starts again at the first block.
void TreeArena::release() {
  current_ = 0;
  used_ = 0;
  trim();
}

// Keeps leading blocks while their sum stays within 1 MiB, for example sixteen of 64 KiB. It stops
// at the first block that would exceed this, so later blocks go too, even small ones.
void TreeArena::trim() {
  std::size_t kept = 0;
  std::size_t keep = 0;
  while (keep < blocks_.size() && kept + blocks_[keep].size <= kKeptBytes) kept += blocks_[keep++].size;
  blocks_.resize(keep);
}

TokenTree::TokenTree() {
  doc_ = static_cast<xmlDoc*>(arena_.allocate(sizeof(xmlDoc)));
  doc_->type = XML_DOCUMENT_NODE;
  doc_->doc = doc_;
  doc_->version = arena_.copy("1.0");
  // libxml2's value for a document without an XML declaration; a declaration read later is checked
  // but does not change it.
  doc_->standalone = -1;
}

// Safe to repeat: clearing doc_ makes add() ignore what follows, and the stacks are emptied
// because their pointers lead into the released arena.
void TokenTree::abandon() {
  if (!doc_) return;
  doc_ = nullptr;
  open_.clear();
  marks_.clear();
  bindings_.clear();
  arena_.release();
}

xmlDoc* TokenTree::tree() {
  // A document element that is still open or never came yields null, not a partial tree.
  if (!doc_ || !root_closed_) abandon();
  return doc_;
}

void TokenTree::add(const XmlToken& token) {
  if (!doc_) return;
  const bool first = first_token_;
  first_token_ = false;
  // Both flags are read and reset before the switch, so any token between two CDATA sections
  // breaks the adjacency.
  const bool follows_cdata = after_cdata_;
  after_cdata_ = false;
  switch (token.kind) {
    case XmlTokenKind::StartTag:
      return start_tag(token, false);
    case XmlTokenKind::EmptyTag:
      return start_tag(token, true);
    case XmlTokenKind::EndTag:
      return end_tag();
    case XmlTokenKind::Text:
      return text(token.content);
    case XmlTokenKind::CData:
      // Two sections side by side are one node or two as libxml2 decides: left to it.
      if (follows_cdata) return abandon();
      after_cdata_ = true;
      return cdata(token.content);
    case XmlTokenKind::Comment:
      return comment(token.content);
    case XmlTokenKind::ProcessingInstruction:
      // Only the very first token at offset 0 counts as the XML declaration, which gets no node.
      // Anywhere else the name "xml" reaches instruction(), which refuses it.
      if (token.name == "xml" && first && token.offset == 0) {
        if (!is_plain_xml_declaration(token.content)) abandon();
        return;
      }
      return instruction(token);
    case XmlTokenKind::End:
      if (!root_closed_) abandon();
      return;
    default:  // a document type declaration: never in a file the reader accepts
      return abandon();
  }
}

xmlNode* TokenTree::new_node(xmlElementType type, const xmlChar* name) {
  auto* node = static_cast<xmlNode*>(arena_.allocate(sizeof(xmlNode)));
  node->type = type;
  node->name = name;
  node->doc = doc_;
  return node;
}

void TokenTree::append(xmlNode* node) {
  // The cast works because xmlDoc and xmlNode begin with the same link fields, so top-level nodes
  // are linked through the same code.
  xmlNode* parent = open_.empty() ? reinterpret_cast<xmlNode*>(doc_) : open_.back();
  node->parent = parent;
  if (parent->last) {
    parent->last->next = node;
    node->prev = parent->last;
  } else {
    parent->children = node;
  }
  parent->last = node;
}

xmlNs* TokenTree::find_namespace(std::string_view prefix) const {
  // Searches from the newest binding, so an inner declaration hides an outer one of the same
  // prefix.
  for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
    if (b->prefix == prefix) return b->ns;
  }
  return nullptr;
}

// The xml prefix is bound without a declaration; libxml2 keeps its namespace on the document.
xmlNs* TokenTree::xml_namespace() {
  if (!doc_->oldNs) {
    doc_->oldNs = static_cast<xmlNs*>(arena_.allocate(sizeof(xmlNs)));
    doc_->oldNs->type = XML_LOCAL_NAMESPACE;
    doc_->oldNs->href = arena_.copy(kXmlNamespaceUri);
    doc_->oldNs->prefix = arena_.copy("xml");
  }
  return doc_->oldNs;
}

// Points out at raw itself when nothing needs changing, otherwise at value_, which the next decode
// overwrites; callers copy the result into the arena before that. Line ends and white space are
// handled before references, so a newline written as a reference survives: in an attribute
// "a\r\nb&#10;c" becomes "a b\nc".
bool TokenTree::decode(std::string_view raw, bool attribute, std::string_view& out) {
  const auto plain = [&](char c) { return c != '\r' && c != '&' && !(attribute && (c == '\n' || c == '\t')); };
  if (std::all_of(raw.begin(), raw.end(), plain)) {
    out = raw;
    return true;
  }
  normalize_line_ends(raw, raw_);
  if (attribute)
    std::replace_if(
        raw_.begin(), raw_.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
  value_.clear();
  if (!xml_decode_references(raw_, value_).ok()) return false;
  out = value_;
  return true;
}

void TokenTree::start_tag(const XmlToken& token, bool empty) {
  // A tag after the document element has closed would be a second root.
  if (root_closed_ || token.malformed_attributes > 0) return abandon();
  std::string_view prefix, local;
  if (!split_qname(token.name, prefix, local) || prefix == "xml" || prefix == "xmlns") return abandon();
  xmlNode* node = new_node(XML_ELEMENT_NODE, arena_.copy(local));
  append(node);
  // Everything bound from this index on belongs to this element and is dropped when it closes.
  const std::size_t mark = bindings_.size();

  // Namespace declarations first: the element and its attributes may use them, wherever they stand.
  xmlNs* last_declaration = nullptr;
  // Ordinary attributes pass the white space and '<' checks here too, before being skipped, so the
  // second loop need not repeat them. The name must be a view into the source text, as the
  // character before it is read.
  for (const XmlAttribute& a : token.attributes) {
    // libxml2 wants white space before each attribute, and no '<' in a value.
    if (!is_space(a.name.data()[-1]) || a.raw_value.find('<') != std::string_view::npos) return abandon();
    std::string_view declared;
    if (a.name == "xmlns") {
      declared = {};
    } else if (a.name.starts_with("xmlns:")) {
      declared = a.name.substr(6);
      if (!is_plain_ncname(declared) || declared == "xml" || declared == "xmlns") return abandon();
    } else {
      continue;
    }
    // libxml2 keeps a reference in a namespace name half decoded ("&amp;" stays "&#38;"): left to it.
    if (a.raw_value.find('&') != std::string_view::npos) return abandon();
    std::string_view uri;
    if (!decode(a.raw_value, true, uri)) return abandon();
    // A prefix may not be bound to an empty URI, but xmlns="" is accepted: it cancels the default
    // namespace for this element and its content.
    if ((!declared.empty() && uri.empty()) || uri == kXmlNamespaceUri || uri == kXmlnsNamespaceUri) return abandon();
    auto* ns = static_cast<xmlNs*>(arena_.allocate(sizeof(xmlNs)));
    ns->type = XML_LOCAL_NAMESPACE;
    ns->href = arena_.copy(uri);
    ns->prefix = declared.empty() ? nullptr : arena_.copy(declared);
    (last_declaration ? last_declaration->next : node->nsDef) = ns;
    last_declaration = ns;
    bindings_.push_back({declared, ns});
  }

  xmlNs* own = find_namespace(prefix);
  if (!prefix.empty() && !own) return abandon();  // libxml2 keeps such a name whole, with a warning
  // An xmlns="" binding is found but has an empty href, so the element keeps a null namespace.
  if (own && own->href && *own->href) node->ns = own;

  qualified_.clear();
  xmlAttr* last_attribute = nullptr;
  for (const XmlAttribute& a : token.attributes) {
    if (a.name == "xmlns" || a.name.starts_with("xmlns:")) continue;
    std::string_view attribute_prefix, attribute_local;
    if (!split_qname(a.name, attribute_prefix, attribute_local)) return abandon();
    xmlNs* ns = nullptr;
    if (attribute_prefix == "xml") {
      ns = xml_namespace();
    } else if (!attribute_prefix.empty()) {
      ns = find_namespace(attribute_prefix);
      if (!ns) return abandon();
      // Records URI and local name, so a:id and b:id compare equal when both prefixes lead to the
      // same URI. An attribute without prefix takes no namespace, not even the default one.
      qualified_.push_back({namespace_uri(ns), attribute_local});
    }
    std::string_view value;
    if (!decode(a.raw_value, true, value)) return abandon();
    auto* attribute = static_cast<xmlAttr*>(arena_.allocate(sizeof(xmlAttr)));
    attribute->type = XML_ATTRIBUTE_NODE;
    attribute->name = arena_.copy(attribute_local);
    attribute->parent = node;
    attribute->doc = doc_;
    attribute->ns = ns;
    // libxml2 holds an attribute's value as a text child; an empty value still gets one, with an
    // empty string.
    xmlNode* content = new_node(XML_TEXT_NODE, xmlStringText);
    content->content = const_cast<xmlChar*>(arena_.copy(value));
    content->parent = reinterpret_cast<xmlNode*>(attribute);
    attribute->children = attribute->last = content;
    if (last_attribute) {
      last_attribute->next = attribute;
      attribute->prev = last_attribute;
    } else {
      node->properties = attribute;
    }
    last_attribute = attribute;
  }
  // Two prefixes bound to one namespace name the same attribute twice: libxml2 reports it and goes on.
  if (qualified_.size() > 1) {
    std::sort(qualified_.begin(), qualified_.end());
    if (std::adjacent_find(qualified_.begin(), qualified_.end()) != qualified_.end()) return abandon();
  }

  if (empty) {
    // A self-closing element is never pushed, so its bindings end here, and as the document
    // element it closes the document at once.
    bindings_.resize(mark);
    if (open_.empty()) root_closed_ = true;
  } else {
    open_.push_back(node);
    marks_.push_back(mark);
  }
}

void TokenTree::end_tag() {
  if (open_.empty()) return abandon();
  // Closes whichever element was opened last, without comparing names. marks_ and open_ grow and
  // shrink together, so the back of marks_ is this element's mark.
  bindings_.resize(marks_.back());
  marks_.pop_back();
  open_.pop_back();
  if (open_.empty()) root_closed_ = true;
}

void TokenTree::text(std::string_view raw) {
  if (open_.empty()) {
    // White space around the document element is accepted but gets no node.
    if (!is_all_space(raw)) abandon();  // text outside the document element
    return;
  }
  std::string_view value;
  if (raw.find("]]>") != std::string_view::npos || !decode(raw, false, value)) return abandon();
  xmlNode* node = new_node(XML_TEXT_NODE, xmlStringText);
  node->content = const_cast<xmlChar*>(arena_.copy(value));
  append(node);
}

void TokenTree::cdata(std::string_view content) {
  if (open_.empty()) return abandon();
  // Only line ends are changed: "&amp;" inside a CDATA section is literal text and must not be
  // decoded.
  normalize_line_ends(content, value_);
  xmlNode* node = new_node(XML_CDATA_SECTION_NODE, nullptr);
  node->content = const_cast<xmlChar*>(arena_.copy(value_));
  append(node);
}

void TokenTree::comment(std::string_view content) {
  // XML forbids "--" inside a comment and a '-' right before its end. Comments outside the
  // document element are kept, as children of the document.
  if (content.find("--") != std::string_view::npos || content.ends_with('-')) return abandon();
  normalize_line_ends(content, value_);
  xmlNode* node = new_node(XML_COMMENT_NODE, xmlStringComment);
  node->content = const_cast<xmlChar*>(arena_.copy(value_));
  append(node);
}

void TokenTree::instruction(const XmlToken& token) {
  if (!is_plain_ncname(token.name) || equals_ignoring_case(token.name, "xml")) return abandon();
  std::string_view content = token.content;
  while (!content.empty() && is_space(content.front())) content.remove_prefix(1);
  normalize_line_ends(content, value_);
  xmlNode* node = new_node(XML_PI_NODE, arena_.copy(token.name));
  // Leading white space is dropped, and content stays null when nothing is left; trailing white
  // space is kept.
  if (!value_.empty()) node->content = const_cast<xmlChar*>(arena_.copy(value_));
  append(node);
}

}  // namespace sokara::einvoice_xml

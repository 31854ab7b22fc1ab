#include "einvoice_xml/canonical_xml.h"

#include <fmt/format.h>
#include <libxml/uri.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <array>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace sokara::einvoice_xml {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::size_t kFlushBytes = 64 * 1024;

std::string_view text_of(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

bool is_xml_namespace(const xmlNs* ns) {
  return ns && text_of(ns->prefix) == "xml" && text_of(ns->href) == kXmlNamespace;
}

// Canonical XML fails on a relative namespace URI. As libxml2 does, a URI it cannot parse fails too, and so does one
// without an authority outside the urn and dav schemes.
Status check_namespace_uri(const xmlNs* ns) {
  const std::string_view href = text_of(ns->href);
  if (href.empty()) return Status::Ok();
  std::unique_ptr<xmlURI, decltype(&xmlFreeURI)> uri(xmlParseURI(std::string(href).c_str()), xmlFreeURI);
  const auto empty = [](const char* s) { return s == nullptr || *s == '\0'; };
  const auto is = [](const char* s, const char* want) { return xmlStrcasecmp(BAD_CAST s, BAD_CAST want) == 0; };
  if (!uri || empty(uri->scheme) || (!is(uri->scheme, "urn") && !is(uri->scheme, "dav") && empty(uri->server))) {
    return Err::invalid_input(fmt::format("namespace \"{}\" không phải URI tuyệt đối", href));
  }
  return Status::Ok();
}

// Prefix ("" for the default namespace) to URI ("" for xmlns=""), with every change undoable back to a mark.
class ScopedBindings {
 public:
  std::optional<std::string_view> find(std::string_view prefix) const {
    const auto it = map_.find(prefix);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  void set(std::string_view prefix, std::string_view uri) {
    auto [it, inserted] = map_.try_emplace(prefix, uri);
    log_.push_back({prefix, inserted ? std::nullopt : std::optional<std::string_view>(it->second)});
    it->second = uri;
  }
  std::size_t mark() const { return log_.size(); }
  void undo(std::size_t mark) {
    while (log_.size() > mark) {
      const auto& [prefix, previous] = log_.back();
      if (previous) {
        map_[prefix] = *previous;
      } else {
        map_.erase(prefix);
      }
      log_.pop_back();
    }
  }
  const std::unordered_map<std::string_view, std::string_view>& all() const { return map_; }

 private:
  std::unordered_map<std::string_view, std::string_view> map_;
  std::vector<std::pair<std::string_view, std::optional<std::string_view>>> log_;
};

struct Binding {
  std::string_view prefix;
  std::string_view uri;
};

// The escapes of canonical form, by byte: text, attribute values, and comments and instructions (carriage returns
// only). A byte without one is copied as it is.
using EscapeTable = std::array<const char*, 256>;

constexpr EscapeTable escape_table(std::initializer_list<std::pair<char, const char*>> escapes) {
  EscapeTable table{};
  for (const auto& [c, replacement] : escapes) table[static_cast<unsigned char>(c)] = replacement;
  return table;
}

constexpr EscapeTable kTextEscapes = escape_table({{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\r', "&#xD;"}});
constexpr EscapeTable kAttributeEscapes =
    escape_table({{'&', "&amp;"}, {'<', "&lt;"}, {'"', "&quot;"}, {'\t', "&#x9;"}, {'\n', "&#xA;"}, {'\r', "&#xD;"}});
constexpr EscapeTable kCarriageReturnEscapes = escape_table({{'\r', "&#xD;"}});

// An attribute as written: its namespace (null for none), local name and value.
struct OutAttribute {
  const xmlNs* ns;
  std::string_view name;
  std::string_view value;
};

// Canonical order of attributes: those without namespace first, by local name; then by namespace URI and local name.
bool attribute_before(const OutAttribute& a, const OutAttribute& b) {
  if (!a.ns || !b.ns) {
    if (a.ns || b.ns) return a.ns == nullptr;
    return a.name < b.name;
  }
  const std::string_view ha = text_of(a.ns->href);
  const std::string_view hb = text_of(b.ns->href);
  if (ha != hb) return ha < hb;
  return a.name < b.name;
}

bool same_attribute(const OutAttribute& a, const OutAttribute& b) {
  return !attribute_before(a, b) && !attribute_before(b, a);
}

std::string attribute_text(const xmlAttr* attr) {
  std::string out;
  for (const xmlNode* n = attr->children; n; n = n->next) out += text_of(n->content);
  return out;
}

// The output buffer of the last canonicalisation on this thread, kept for the next one: a buffer of this size is
// otherwise taken from and given back to the allocator for every signature and reference.
std::string& spare_output() {
  thread_local std::string buffer;
  return buffer;
}

// The attribute `name` in the XML namespace on `element`, or null.
const xmlAttr* xml_attribute(const xmlNode* element, std::string_view name) {
  for (const xmlAttr* a = element->properties; a; a = a->next) {
    if (is_xml_namespace(a->ns) && text_of(a->name) == name) return a;
  }
  return nullptr;
}

class Canonicalizer {
 public:
  Canonicalizer(const CanonicalSubset& subset, const CanonicalMethod& method, CanonicalSink& sink)
      : subset_(subset), method_(method), sink_(sink) {
    out_.swap(spare_output());
    out_.clear();
    out_.reserve(kFlushBytes + 4096);
  }
  ~Canonicalizer() {
    out_.clear();
    spare_output().swap(out_);
  }
  Canonicalizer(const Canonicalizer&) = delete;
  Canonicalizer& operator=(const Canonicalizer&) = delete;

  Status run(const xmlDoc* doc) {
    if (subset_.apex) {
      for (const xmlNode* n = subset_.apex; n; n = n->parent) {
        if (n == subset_.excluded) return Status::Ok();  // the whole subset is left out
      }
      // The apex's ancestors are outside the node-set; their namespace declarations are in scope at the apex.
      for (const xmlNode* n = subset_.apex->parent; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        if (Status s = check_namespace_declarations(n); !s) return s;
        for (const xmlNs* ns = n->nsDef; ns; ns = ns->next) {
          const std::string_view prefix = text_of(ns->prefix);
          if (!in_scope_.find(prefix)) in_scope_.set(prefix, text_of(ns->href));
        }
      }
      position_ = Position::Inside;
      if (Status s = element(subset_.apex, true); !s) return s;
    } else {
      for (const xmlNode* n = doc->children; n; n = n->next) {
        if (n == subset_.excluded) continue;
        if (n->type == XML_ELEMENT_NODE) {
          position_ = Position::Inside;
          if (Status s = element(n, true); !s) return s;
          position_ = Position::After;
        } else if (Status s = other_node(n); !s) {
          return s;
        }
      }
    }
    flush();
    return status_;
  }

 private:
  enum class Position { Before, Inside, After };

  Status element(const xmlNode* e, bool orphan) {
    if (!status_) return status_;
    if (Status s = check_namespace_declarations(e); !s) return s;
    const std::size_t scope_mark = in_scope_.mark();
    const std::size_t rendered_mark = rendered_.mark();
    const std::size_t block_start = block_.size();

    out_ += '<';
    write_qname(e->ns, text_of(e->name));
    std::vector<Binding>& declarations = declarations_;  // written out before the children reuse it
    declarations.clear();
    if (method_.mode == CanonicalMode::Exclusive10) {
      exclusive_namespaces(e, orphan, declarations);
    } else {
      inclusive_namespaces(e, orphan, declarations);
    }
    std::sort(declarations.begin(), declarations.end(),
              [](const Binding& a, const Binding& b) { return a.prefix < b.prefix; });
    for (const Binding& d : declarations) {
      out_ += d.prefix.empty() ? " xmlns=\"" : " xmlns:";
      if (!d.prefix.empty()) {
        out_ += d.prefix;
        out_ += "=\"";
      }
      out_ += d.uri;  // written as it is, as libxml2 does
      out_ += '"';
    }
    write_attributes(e, orphan);
    out_ += '>';

    block_starts_.push_back(block_start);
    for (const xmlNode* child = e->children; child; child = child->next) {
      if (child == subset_.excluded) continue;
      Status s = child->type == XML_ELEMENT_NODE ? element(child, false) : other_node(child);
      if (!s) return s;
    }
    block_starts_.pop_back();

    out_ += "</";
    write_qname(e->ns, text_of(e->name));
    out_ += '>';
    in_scope_.undo(scope_mark);
    rendered_.undo(rendered_mark);
    block_.resize(block_start);
    if (out_.size() >= kFlushBytes) flush();
    return status_;
  }

  Status other_node(const xmlNode* n) {
    switch (n->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (position_ == Position::Inside) append_escaped_text(text_of(n->content));
        break;
      case XML_COMMENT_NODE:
        if (!method_.with_comments) break;
        if (position_ == Position::After) out_ += '\n';
        out_ += "<!--";
        append_with_carriage_returns(text_of(n->content));
        out_ += "-->";
        if (position_ == Position::Before) out_ += '\n';
        break;
      case XML_PI_NODE:
        if (position_ == Position::After) out_ += '\n';
        out_ += "<?";
        out_ += text_of(n->name);
        if (!text_of(n->content).empty()) {
          out_ += ' ';
          append_with_carriage_returns(text_of(n->content));
        }
        out_ += "?>";
        if (position_ == Position::Before) out_ += '\n';
        break;
      case XML_ENTITY_REF_NODE:
      case XML_ENTITY_NODE:
      case XML_ATTRIBUTE_NODE:
      case XML_NAMESPACE_DECL:
        return Err::invalid_input("tài liệu chứa nút không chuẩn hóa được");
      default:  // document type declarations and the like write nothing
        break;
    }
    if (out_.size() >= kFlushBytes) flush();
    return status_;
  }

  // Canonical XML: the apex renders every namespace in scope; below it, an element renders the declarations of its
  // own that change what its parent has in scope (xmlns="" only where the parent had a non-empty default).
  void inclusive_namespaces(const xmlNode* e, bool orphan, std::vector<Binding>& out) {
    for (const xmlNs* ns = e->nsDef; ns; ns = ns->next) {
      if (is_xml_namespace(ns)) continue;
      const std::string_view prefix = text_of(ns->prefix);
      const std::string_view uri = text_of(ns->href);
      const std::optional<std::string_view> parent = in_scope_.find(prefix);
      in_scope_.set(prefix, uri);
      if (orphan) continue;
      if (prefix.empty() && uri.empty()) {
        if (parent && !parent->empty()) out.push_back({prefix, uri});
      } else if (!parent || *parent != uri) {
        out.push_back({prefix, uri});
      }
    }
    if (orphan) {
      for (const auto& [prefix, uri] : in_scope_.all()) {
        if (!uri.empty() && !(prefix == "xml" && uri == kXmlNamespace)) out.push_back({prefix, uri});
      }
    }
  }

  // Exclusive canonicalisation: the namespaces the element and its attributes use, and those of the PrefixList,
  // each rendered unless an output ancestor rendered the same binding.
  void exclusive_namespaces(const xmlNode* e, bool orphan, std::vector<Binding>& out) {
    // The parent's namespace values, for the PrefixList rule, are what is in scope before this element's own.
    for (const xmlNs* ns = e->nsDef; ns; ns = ns->next) {
      if (!is_xml_namespace(ns)) in_scope_.set(text_of(ns->prefix), text_of(ns->href));
    }
    const std::size_t parent_block = orphan ? block_.size() : block_starts_.back();
    bool has_default = false;
    bool default_in_list = false;
    for (const std::string& listed : method_.inclusive_prefixes) {
      const std::string_view prefix = listed == "#default" ? std::string_view() : std::string_view(listed);
      if (prefix.empty()) default_in_list = true;
      if (prefix == "xml") continue;
      const std::optional<std::string_view> uri = in_scope_.find(prefix);
      if (!uri) continue;
      // As Canonical XML judges it: rendered when the parent's own output (or this element's so far) has it.
      bool rendered;
      if (prefix.empty() && uri->empty()) {
        rendered = exclusive_rendered(prefix, *uri);
      } else {
        rendered = false;
        for (std::size_t i = block_.size(); i > parent_block; --i) {
          if (block_[i - 1].prefix == prefix) {
            rendered = block_[i - 1].uri == *uri;
            break;
          }
        }
      }
      add_rendered(prefix, *uri);
      if (!rendered) out.push_back({prefix, *uri});
      if (prefix.empty()) has_default = true;
    }

    bool utilizes_empty_default = false;
    std::optional<Binding> own;
    if (e->ns) {
      own = Binding{text_of(e->ns->prefix), text_of(e->ns->href)};
      if (is_xml_namespace(e->ns)) own.reset();
    } else {
      utilizes_empty_default = true;
      if (const std::optional<std::string_view> d = in_scope_.find(std::string_view())) own = Binding{{}, *d};
    }
    if (own) {
      if (!exclusive_rendered(own->prefix, own->uri)) out.push_back(*own);
      add_rendered(own->prefix, own->uri);
      if (own->prefix.empty()) has_default = true;
    }
    for (const xmlAttr* a = e->properties; a; a = a->next) {
      if (!a->ns || is_xml_namespace(a->ns)) continue;
      const Binding used{text_of(a->ns->prefix), text_of(a->ns->href)};
      const bool rendered = exclusive_rendered(used.prefix, used.uri);
      add_rendered(used.prefix, used.uri);
      if (!rendered) out.push_back(used);
      if (used.prefix.empty()) has_default = true;
    }
    if (!has_default && (utilizes_empty_default || default_in_list) && !exclusive_rendered({}, {})) {
      out.push_back({{}, {}});
    }
  }

  // Whether the nearest output ancestor (or this element so far) rendered `prefix` bound to `uri`; an empty default
  // namespace that nobody rendered counts as rendered.
  bool exclusive_rendered(std::string_view prefix, std::string_view uri) const {
    const std::optional<std::string_view> latest = rendered_.find(prefix);
    if (latest) return *latest == uri;
    return prefix.empty() && uri.empty();
  }

  void add_rendered(std::string_view prefix, std::string_view uri) {
    rendered_.set(prefix, uri);
    block_.push_back({prefix, uri});
  }

  void write_attributes(const xmlNode* e, bool orphan) {
    std::vector<OutAttribute>& attributes = attributes_;  // written out before the children reuse it
    attributes.clear();
    owned_values_.clear();
    const bool c14n11 = method_.mode == CanonicalMode::C14n11;
    const xmlAttr* lang = nullptr;
    const xmlAttr* space = nullptr;
    const xmlAttr* base = nullptr;
    for (const xmlAttr* a = e->properties; a; a = a->next) {
      if (c14n11 && is_xml_namespace(a->ns)) {
        const std::string_view name = text_of(a->name);
        if (name == "lang" && !lang) {
          lang = a;
          continue;
        }
        if (name == "space" && !space) {
          space = a;
          continue;
        }
        if (name == "base" && !base) {
          base = a;
          continue;
        }
      }
      attributes.push_back({a->ns, text_of(a->name), value_of(a)});
    }
    if (c14n11) {
      // xml:lang and xml:space are inherited from the hidden ancestors of an orphan; xml:base is joined with theirs.
      const xmlNode* hidden = orphan ? e->parent : nullptr;
      const auto inherited = [&](const xmlAttr* own, std::string_view name) -> const xmlAttr* {
        if (own) return own;
        for (const xmlNode* n = hidden; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
          if (const xmlAttr* a = xml_attribute(n, name)) return a;
        }
        return nullptr;
      };
      if (const xmlAttr* a = inherited(lang, "lang")) attributes.push_back({a->ns, "lang", value_of(a)});
      if (const xmlAttr* a = inherited(space, "space")) attributes.push_back({a->ns, "space", value_of(a)});
      if (const xmlAttr* a = inherited(base, "base")) {
        std::string joined = joined_base(a, orphan);
        if (!joined.empty()) attributes.push_back({a->ns, "base", owned_values_.emplace_back(std::move(joined))});
      }
    }
    std::stable_sort(attributes.begin(), attributes.end(), attribute_before);
    if (orphan && method_.mode == CanonicalMode::C14n10) {
      // Canonical XML 1.0 copies the xml: attributes of every ancestor into an orphan, the nearest first.
      for (const xmlNode* n = e->parent; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        for (const xmlAttr* a = n->properties; a; a = a->next) {
          if (!is_xml_namespace(a->ns)) continue;
          OutAttribute candidate{a->ns, text_of(a->name), value_of(a)};
          const auto at = std::lower_bound(attributes.begin(), attributes.end(), candidate, attribute_before);
          if (at == attributes.end() || !same_attribute(*at, candidate)) attributes.insert(at, candidate);
        }
      }
    }
    for (const OutAttribute& a : attributes) {
      out_ += ' ';
      write_qname(a.ns, a.name);
      out_ += "=\"";
      append_escaped_attribute(a.value);
      out_ += '"';
    }
  }

  // An attribute's value: its one text as it stands, or its texts joined (kept until the element is written).
  std::string_view value_of(const xmlAttr* a) {
    const xmlNode* text = a->children;
    if (!text) return {};
    if (!text->next) return text_of(text->content);
    return owned_values_.emplace_back(attribute_text(a));
  }

  // The xml:base of Canonical XML 1.1: the attribute's value resolved against the xml:base of every hidden
  // ancestor above its element (each ending in "." or ".." taken as a folder), empty when that gives nothing.
  std::string joined_base(const xmlAttr* base, bool orphan) const {
    std::string result = attribute_text(base);
    const xmlNode* from = orphan && base->parent ? base->parent->parent : nullptr;
    for (const xmlNode* n = from; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
      const xmlAttr* a = xml_attribute(n, "base");
      if (!a) continue;
      std::string ancestor = attribute_text(a);
      if (ancestor.size() > 1 && ancestor[ancestor.size() - 2] == '.') ancestor += '/';
      xmlChar* built = xmlBuildURI(BAD_CAST result.c_str(), BAD_CAST ancestor.c_str());
      if (!built) return {};
      result = reinterpret_cast<const char*>(built);
      xmlFree(built);
    }
    return result;
  }

  void write_qname(const xmlNs* ns, std::string_view name) {
    if (ns && ns->prefix && *ns->prefix) {
      out_ += text_of(ns->prefix);
      out_ += ':';
    }
    out_ += name;
  }

  void append_escaped_text(std::string_view text) { append_escaped(text, kTextEscapes); }
  void append_escaped_attribute(std::string_view value) { append_escaped(value, kAttributeEscapes); }
  void append_with_carriage_returns(std::string_view text) { append_escaped(text, kCarriageReturnEscapes); }

  // Appends `whole` with each byte that `escapes` names replaced, handing the output to the sink as it grows.
  void append_escaped(std::string_view whole, const EscapeTable& escapes) {
    for (std::size_t at = 0; at < whole.size(); at += kFlushBytes) {
      const std::string_view s = whole.substr(at, kFlushBytes);
      std::size_t from = 0;
      for (std::size_t i = 0; i < s.size(); ++i) {
        const char* replacement = escapes[static_cast<unsigned char>(s[i])];
        if (!replacement) continue;
        out_.append(s.substr(from, i - from));
        out_ += replacement;
        from = i + 1;
      }
      out_.append(s.substr(from));
      if (out_.size() >= kFlushBytes) flush();
    }
  }

  // Hands what is written so far to the sink; after the sink fails nothing more reaches it.
  void flush() {
    if (status_ && !out_.empty()) status_ = sink_.write(out_);
    out_.clear();
  }

  const CanonicalSubset& subset_;
  const CanonicalMethod& method_;
  CanonicalSink& sink_;
  Status status_;
  std::string out_;
  Position position_ = Position::Before;
  ScopedBindings in_scope_;     // namespaces in scope at the element being written
  ScopedBindings rendered_;     // exclusive: the latest binding of each prefix that output ancestors rendered
  std::vector<Binding> block_;  // exclusive: what each open element added to `rendered_`, in order
  std::vector<std::size_t> block_starts_;  // exclusive: where each open element's additions start in `block_`
  std::vector<Binding> declarations_;      // the namespace declarations of the start tag being written
  std::vector<OutAttribute> attributes_;   // the attributes of the start tag being written
  std::deque<std::string> owned_values_;   // their values that are no text of the tree
};

}  // namespace

Status check_namespace_declarations(const xmlNode* element) {
  for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
    if (Status s = check_namespace_uri(ns); !s) return s;
  }
  return Status::Ok();
}

Status write_canonical_xml(const xmlDoc* doc, const CanonicalSubset& subset, const CanonicalMethod& method,
                           CanonicalSink& sink) {
  Canonicalizer canonicalizer(subset, method, sink);
  return canonicalizer.run(doc);
}

}  // namespace sokara::einvoice_xml

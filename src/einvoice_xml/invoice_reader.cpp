#include "einvoice_xml/invoice_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/digest.h"
#include "core/fs.h"
#include "core/utf8.h"
#include "einvoice_xml/invoice_checks.h"
#include "einvoice_xml/signature_capture.h"
#include "einvoice_xml/token_tree.h"
#include "einvoice_xml/xml_dom.h"
#include "xml_tokenizer/xml_tokenizer.h"

namespace sokara::einvoice_xml {
namespace {

constexpr std::string_view kTooLarge = "XML vượt giới hạn 20 MB";
// What one invoice may hold: far more than any real one, few enough that its record stays a small multiple of the
// file (a goods line takes some 350 bytes however short it is written).
constexpr std::size_t kMaxGoodsLines = 100'000;
constexpr std::size_t kMaxTaxSummaries = 1'000;
constexpr std::size_t kMaxCapturedSignatures = 1'000;
constexpr std::size_t kBytesPerGoodsLine = 256;
constexpr std::size_t kReservedGoodsLines = 64;

// True when `text` holds "<!DOCTYPE" or "<!ENTITY" in any ASCII letter case, wherever it stands.
bool declares_dtd(std::string_view text) {
  const auto matches_at = [&](std::size_t pos, std::string_view word) {
    if (text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = text[pos + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[i]) return false;
    }
    return true;
  };
  for (std::size_t pos = text.find("<!"); pos != std::string_view::npos; pos = text.find("<!", pos + 2)) {
    if (matches_at(pos + 2, "DOCTYPE") || matches_at(pos + 2, "ENTITY")) return true;
  }
  return false;
}

// A file in UTF-16 or UTF-32 without a byte-order mark passes as UTF-8 (its zero bytes are valid UTF-8), but an XML
// document can start with a zero byte in neither of its first two bytes unless it is written in one of those.
bool starts_like_utf16_or_utf32(std::string_view bytes) {
  return (!bytes.empty() && bytes[0] == '\0') || (bytes.size() > 1 && bytes[1] == '\0');
}

// `text` without Unicode white space at either end. Most texts start and end with a visible ASCII character,
// which no Unicode space can be (their UTF-8 forms start and end with bytes above 0x7F); those skip the walk.
std::string_view trim_text(std::string_view text) {
  const auto visible_ascii = [](char c) { return c > 0x20 && c < 0x7F; };
  if (!text.empty() && visible_ascii(text.front()) && visible_ascii(text.back())) return text;
  return trim_unicode_space(text);
}

// The element of a goods line that feeds each member, by local name.
std::string* line_member(InvoiceLine& line, std::string_view local) {
  if (local == "TChat") return &line.nature;
  if (local == "STT") return &line.line_no;
  if (local == "MHHDVu") return &line.code;
  if (local == "THHDVu") return &line.name;
  if (local == "DVTinh") return &line.unit;
  if (local == "SLuong") return &line.quantity;
  if (local == "DGia") return &line.unit_price;
  if (local == "TLCKhau") return &line.discount_rate;
  if (local == "STCKhau") return &line.discount_amount;
  if (local == "ThTien") return &line.amount;
  if (local == "TSuat") return &line.tax_rate;
  return nullptr;
}

std::string* summary_member(InvoiceTaxSummary& summary, std::string_view local) {
  if (local == "TSuat") return &summary.tax_rate;
  if (local == "ThTien") return &summary.taxable_amount;
  if (local == "TThue") return &summary.tax_amount;
  return nullptr;
}

// The header, party and total members, each fed by the first non-empty value at one path.
enum Slot : std::uint8_t {
  kNoSlot,
  kVersion,
  kInvoiceType,
  kTemplateCode,
  kSerial,
  kInvoiceNo,
  kIssueDate,
  kCurrency,
  kExchangeRate,
  kPaymentMethod,
  kProviderTaxCode,
  kTaxAuthorityCode,
  kSellerName,
  kSellerTaxCode,
  kSellerAddress,
  kBuyerName,
  kBuyerTaxCode,
  kBuyerAddress,
  kSubtotal,
  kTaxTotal,
  kDiscountTotal,
  kGrandTotal,
  kAmountInWords,
  kSlotCount,
};

// The paths the record reads, as a tree of local names; an element off this tree has no path of interest, and
// neither has anything below it. The children of a node are the nodes [first_child, first_child + children). The
// invoice is the document element HDon, or the one HDon of a transmission envelope TDiep/DLieu, read alike.
struct PathNode {
  std::string_view name;
  Slot slot;
  int first_child;
  int children;
};

constexpr int kNoPath = -1;
constexpr int kInvoicePath = 3;   // HDon/DLHDon
constexpr int kLinePath = 28;     // HDon/DLHDon/NDHDon/DSHHDVu/HHDVu
constexpr int kSummaryPath = 35;  // HDon/DLHDon/NDHDon/TToan/THTTLTSuat/LTSuat

constexpr PathNode kPaths[] = {
    /* 0 */ {"", kNoSlot, 1, 2},  // above the document element
    /* 1 */ {"HDon", kNoSlot, 3, 2},
    /* 2 */ {"TDiep", kNoSlot, 5, 1},
    /* 3 */ {"DLHDon", kNoSlot, 6, 2},
    /* 4 */ {"MCCQT", kTaxAuthorityCode, 0, 0},
    /* 5 */ {"DLieu", kNoSlot, 1, 1},  // its HDon is the invoice
    /* 6 */ {"TTChung", kNoSlot, 8, 10},
    /* 7 */ {"NDHDon", kNoSlot, 18, 4},
    /* 8 */ {"PBan", kVersion, 0, 0},
    /* 9 */ {"THDon", kInvoiceType, 0, 0},
    /* 10 */ {"KHMSHDon", kTemplateCode, 0, 0},
    /* 11 */ {"KHHDon", kSerial, 0, 0},
    /* 12 */ {"SHDon", kInvoiceNo, 0, 0},
    /* 13 */ {"NLap", kIssueDate, 0, 0},
    /* 14 */ {"DVTTe", kCurrency, 0, 0},
    /* 15 */ {"TGia", kExchangeRate, 0, 0},
    /* 16 */ {"HTTToan", kPaymentMethod, 0, 0},
    /* 17 */ {"MSTTCGP", kProviderTaxCode, 0, 0},
    /* 18 */ {"NBan", kNoSlot, 22, 3},
    /* 19 */ {"NMua", kNoSlot, 25, 3},
    /* 20 */ {"DSHHDVu", kNoSlot, 28, 1},
    /* 21 */ {"TToan", kNoSlot, 29, 6},
    /* 22 */ {"Ten", kSellerName, 0, 0},
    /* 23 */ {"MST", kSellerTaxCode, 0, 0},
    /* 24 */ {"DChi", kSellerAddress, 0, 0},
    /* 25 */ {"Ten", kBuyerName, 0, 0},
    /* 26 */ {"MST", kBuyerTaxCode, 0, 0},
    /* 27 */ {"DChi", kBuyerAddress, 0, 0},
    /* 28 */ {"HHDVu", kNoSlot, 0, 0},
    /* 29 */ {"THTTLTSuat", kNoSlot, 35, 1},
    /* 30 */ {"TgTCThue", kSubtotal, 0, 0},
    /* 31 */ {"TgTThue", kTaxTotal, 0, 0},
    /* 32 */ {"TTCKTMai", kDiscountTotal, 0, 0},
    /* 33 */ {"TgTTTBSo", kGrandTotal, 0, 0},
    /* 34 */ {"TgTTTBChu", kAmountInWords, 0, 0},
    /* 35 */ {"LTSuat", kNoSlot, 0, 0},
};

int child_path(int parent, std::string_view local) {
  if (parent == kNoPath) return kNoPath;
  const PathNode& node = kPaths[parent];
  for (int i = node.first_child; i < node.first_child + node.children; ++i) {
    if (kPaths[i].name == local) return i;
  }
  return kNoPath;
}

bool is_xml_white_space(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

bool is_namespace_declaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

// The party (name, tax code, address) whose name is read into `first` and the two next slots.
InvoiceParty read_invoice_party(const std::string* values, Slot first) {
  return InvoiceParty{values[first], values[first + 1], values[first + 2]};
}

// The distinct texts among those noted, for the tree's shape: an open-addressing table of views into the file,
// kept by the thread from one file to the next so that noting a name allocates nothing.
class DistinctNames {
 public:
  static DistinctNames& for_this_thread() {
    thread_local DistinctNames names;
    return names;
  }

  void clear() {
    for (std::size_t slot : used_) slots_[slot] = {};
    used_.clear();
    if (slots_.size() > kKeptSlots) {
      slots_.clear();
      slots_.shrink_to_fit();
    }
  }
  std::size_t size() const { return used_.size(); }

  void insert(std::string_view name) {
    if ((used_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(name)&mask;; i = (i + 1) & mask) {
      if (slots_[i].data() == nullptr) {
        slots_[i] = name;
        used_.push_back(i);
        return;
      }
      if (slots_[i] == name) return;
    }
  }

 private:
  static constexpr std::size_t kKeptSlots = 4096;

  void grow() {
    std::vector<std::string_view> old(std::max<std::size_t>(256, slots_.size() * 2));
    old.swap(slots_);
    used_.clear();
    for (std::string_view name : old) {
      if (name.data() != nullptr) insert(name);
    }
  }

  std::vector<std::string_view> slots_;  // an empty slot holds no data pointer; a noted text always has one
  std::vector<std::size_t> used_;
};

// The namespace declarations in scope, for the one question the reader asks of them: whether a prefix (the empty
// one for the default namespace) stands for the XML Signature namespace. Each prefix's innermost declaration is found
// at once, however many are in scope.
class NamespaceScope {
 public:
  // Where the declarations of an element start; `leave` with it drops them again.
  std::size_t mark() const { return declared_.size(); }
  void declare(std::string_view prefix, bool xmldsig) {
    auto [at, added] = innermost_.try_emplace(prefix, declared_.size());
    declared_.push_back({prefix, xmldsig, added ? kNone : at->second});
    if (!added) at->second = declared_.size() - 1;
  }
  void leave(std::size_t mark) {
    while (declared_.size() > mark) {
      const Declaration& d = declared_.back();
      if (d.shadowed == kNone) {
        innermost_.erase(d.prefix);
      } else {
        innermost_[d.prefix] = d.shadowed;
      }
      declared_.pop_back();
    }
  }
  // Whether the name's prefix (none: the default namespace) is bound to the XML Signature namespace.
  bool in_xmldsig(std::string_view qualified_name) const {
    if (innermost_.empty()) return false;
    const std::size_t colon = qualified_name.find(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : qualified_name.substr(0, colon);
    const auto at = innermost_.find(prefix);
    return at != innermost_.end() && declared_[at->second].xmldsig;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Declaration {
    std::string_view prefix;
    bool xmldsig;
    std::size_t shadowed;  // the declaration of the same prefix it hides, or kNone
  };
  std::vector<Declaration> declared_;
  std::unordered_map<std::string_view, std::size_t> innermost_;
};

// One open element: where it stands and the character data met directly inside it so far.
struct Frame {
  std::string_view local;
  int path = kNoPath;
  // The character data: one piece of the input while there is only one, else the tail of the shared buffer.
  std::string_view data_piece;
  std::size_t data_mark = 0;
  bool data_in_buffer = false;
  // Signature places: this element or an ancestor below the document element is DSCKS; the "/DSCKS/NBan/",
  // "/DSCKS/CQT/" and "/DSCKS/NMua/" steps passed up to and including this element.
  bool dscks_so_far = false;
  bool under_dscks = false;  // a proper ancestor is such a DSCKS
  bool seller_so_far = false;
  bool tax_authority_so_far = false;
  bool buyer_so_far = false;
  bool default_namespace_empty = true;
  std::size_t namespaces_in_scope = 0;
  std::size_t namespaces_mark = 0;  // where its own declarations start in the namespace scope
};

// One pass over the text: the element stack, the first value of every path read, goods lines, tax summaries,
// signatures, the counts that tell what a tree of the document would cost, and the tree itself while those counts
// allow it.
class StreamingPass {
 public:
  Status run(std::string_view text) {
    names_.clear();
    // A goods line takes a few hundred bytes of the file: room for the lines it can hold, up to a typical
    // invoice's, so that the list is not moved as it grows.
    items.reserve(std::min(text.size() / kBytesPerGoodsLine, kReservedGoodsLines));
    XmlTokenizer tokenizer(text);
    XmlToken token;
    while (true) {
      Status read = tokenizer.next(token);
      if (!read) return Err::invalid_input(fmt::format("XML không well-formed: {}", read.error()));
      tree.add(token);
      if (placeholder_open_ && token.kind != XmlTokenKind::EndTag &&
          !(token.kind == XmlTokenKind::Text && is_xml_white_space(token.content))) {
        return Err::invalid_input(std::string(kSignatureOutsideXmlDsig));
      }
      // A step that fails ends the pass with its error.
      switch (token.kind) {
        case XmlTokenKind::End:
          return Status::Ok();
        case XmlTokenKind::StartTag:
          if (Status s = start_tag(token); !s) return s;
          keep_tree_within_shape();
          break;
        case XmlTokenKind::EmptyTag:
          if (Status s = empty_tag(token); !s) return s;
          keep_tree_within_shape();
          break;
        case XmlTokenKind::EndTag:
          if (Status s = end_tag(); !s) return s;
          break;
        case XmlTokenKind::Text:
          ++shape.nodes;
          if (token.content.size() >= 16 && token.content.size() < 60 && is_xml_white_space(token.content)) {
            note_name(token.content);  // libxml2 keeps such runs in its dictionary
          }
          if (Status s = text_run(token.content); !s) return s;
          break;
        case XmlTokenKind::CData:
          ++shape.nodes;
          add_data(token.content, true);  // CDATA is character data as it stands, like any text
          break;
        case XmlTokenKind::ProcessingInstruction:
          ++shape.nodes;
          note_name(token.name);
          break;
        default:  // comments and declarations carry no character data
          ++shape.nodes;
          break;
      }
    }
  }

  int invoice_count = 0;
  bool has_id = false;
  std::string id;
  std::string values[kSlotCount];
  std::vector<InvoiceLine> items;
  std::vector<InvoiceTaxSummary> tax_summaries;
  SignatureCapture capture;
  TreeShape shape;
  TokenTree tree;

 private:
  // A tree over the limits is refused whole in the end: no need to build further.
  void keep_tree_within_shape() {
    if (tree.building() && !check_tree_shape(shape).ok()) tree.abandon();
  }

  // The frame of a tag read below the current element: its path, its signature place and its namespaces.
  Frame frame_for(const XmlToken& token) {
    const Frame* parent = frames_.empty() ? nullptr : &frames_.back();
    Frame f;
    f.local = xml_local_name(token.name);
    f.path = child_path(parent ? parent->path : 0, f.local);
    f.data_mark = data_.size();
    const bool dscks = parent && f.local == "DSCKS";  // never the document element
    const bool below_dscks = parent && parent->dscks_so_far;
    f.under_dscks = below_dscks;
    f.dscks_so_far = below_dscks || dscks;
    const bool after_dscks = parent && parent->local == "DSCKS" && frames_.size() > 1;
    f.seller_so_far = (parent && parent->seller_so_far) || (after_dscks && f.local == "NBan");
    f.tax_authority_so_far = (parent && parent->tax_authority_so_far) || (after_dscks && f.local == "CQT");
    f.buyer_so_far = (parent && parent->buyer_so_far) || (after_dscks && f.local == "NMua");
    f.default_namespace_empty = parent ? parent->default_namespace_empty : true;
    f.namespaces_in_scope = parent ? parent->namespaces_in_scope : 0;
    f.namespaces_mark = namespaces_.mark();
    for (const XmlAttribute& a : token.attributes) {
      if (!is_namespace_declaration(a.name)) continue;
      ++f.namespaces_in_scope;
      std::string value;
      const bool decoded = xml_decode_references(a.raw_value, value).ok();
      if (a.name == "xmlns") f.default_namespace_empty = decoded && value.empty();
      // A name whose references do not decode is no namespace name: a Signature under it is outside XML Signature.
      // "xmlns:" alone declares no prefix.
      if (a.name == "xmlns" || a.name.size() > 6) {
        namespaces_.declare(a.name == "xmlns" ? std::string_view() : a.name.substr(6),
                            decoded && value == kXmlDsigNamespace);
      }
    }
    shape.nodes += 1;
    note_name(token.name);
    for (const XmlAttribute& a : token.attributes) {
      const bool declaration = is_namespace_declaration(a.name);
      shape.nodes += declaration ? 1 : 3;  // an attribute and its text, each appended at the end of a list
      note_name(a.name);
      if (declaration) note_name(a.raw_value);
    }
    shape.most_attributes = std::max(shape.most_attributes, token.attributes.size() + token.malformed_attributes);
    const std::size_t depth = frames_.size() + 1;
    if (token.name.find(':') != std::string_view::npos || !f.default_namespace_empty) {
      shape.namespace_lookup_steps += depth;
    }
    for (const XmlAttribute& a : token.attributes) {
      if (a.name.find(':') != std::string_view::npos && !is_namespace_declaration(a.name)) {
        shape.namespace_lookup_steps += depth;
      }
    }
    shape.most_namespaces_in_scope = std::max(shape.most_namespaces_in_scope, f.namespaces_in_scope);
    return f;
  }

  // The signature place of a start tag at `f` (whose parent is the current top of the stack).
  SignaturePlace place_of(const Frame& f, std::string_view qualified_name) const {
    const Frame* parent = frames_.empty() ? nullptr : &frames_.back();
    SignaturePlace place;
    place.under_dscks = f.under_dscks;
    place.role = parent && parent->seller_so_far          ? "seller"
                 : parent && parent->tax_authority_so_far ? "tax_authority"
                 : parent && parent->buyer_so_far         ? "buyer"
                                                          : "unknown";
    place.without_namespace = qualified_name.find(':') == std::string_view::npos && f.default_namespace_empty;
    place.in_xmldsig = f.local == "Signature" && namespaces_.in_xmldsig(qualified_name);
    return place;
  }

  Status start_tag(const XmlToken& token) {
    Frame f = frame_for(token);
    const SignaturePlace place = place_of(f, token.name);
    if (f.path == kInvoicePath) {
      ++invoice_count;
      for (const XmlAttribute& a : token.attributes) {
        if (xml_local_name(a.name) != "Id") continue;
        std::string value;
        if (Status s = xml_decode_references(a.raw_value, value); !s) return s;
        id = std::move(value);  // a later Id replaces an earlier one
        has_id = true;
      }
    } else if (f.path == kLinePath) {
      line_.emplace();  // a line still open is dropped
    } else if (f.path == kSummaryPath) {
      summary_.emplace();
    }
    frames_.push_back(f);
    auto tag = capture.start_tag(place, token.name, token.attributes);
    if (!tag) return tag.err();
    placeholder_open_ = *tag == SignatureTag::Placeholder;
    return Status::Ok();
  }

  Status empty_tag(const XmlToken& token) {
    const Frame f = frame_for(token);  // counted in the shape; nothing is pushed and no text is read
    // A self-closing tag's place is its parent's path: "/DSCKS/" must stand above the parent.
    SignaturePlace place;
    place.under_dscks = !frames_.empty() && frames_.back().under_dscks;
    place.without_namespace = token.name.find(':') == std::string_view::npos && f.default_namespace_empty;
    place.in_xmldsig = f.local == "Signature" && namespaces_.in_xmldsig(token.name);
    namespaces_.leave(f.namespaces_mark);  // the element ends with its tag
    return capture.empty_tag(place, token.name, token.attributes);
  }

  Status end_tag() {
    placeholder_open_ = false;
    Frame& f = frames_.back();
    const std::string_view value =
        trim_text(f.data_in_buffer ? std::string_view(data_).substr(f.data_mark) : f.data_piece);
    if (!value.empty()) {
      if (f.path != kNoPath) {
        std::string& slot = values[kPaths[f.path].slot];
        if (kPaths[f.path].slot != kNoSlot && slot.empty()) slot = value;  // the first value of a path is kept
      }
      if (line_) {
        if (std::string* member = line_member(*line_, f.local)) *member = value;
      }
      if (summary_) {
        if (std::string* member = summary_member(*summary_, f.local)) *member = value;
      }
      capture.text(f.local, value);
    }
    if (f.path == kLinePath && line_) {
      if (items.size() == kMaxGoodsLines) {
        return Err::invalid_input(fmt::format("Hóa đơn có hơn {} dòng hàng hóa, vượt giới hạn đọc", kMaxGoodsLines));
      }
      items.push_back(std::move(*line_));
      line_.reset();
    } else if (f.path == kSummaryPath && summary_) {
      if (tax_summaries.size() == kMaxTaxSummaries) {
        return Err::invalid_input(
            fmt::format("Hóa đơn có hơn {} dòng tổng hợp theo thuế suất, vượt giới hạn đọc", kMaxTaxSummaries));
      }
      tax_summaries.push_back(std::move(*summary_));
      summary_.reset();
    }
    capture.end_tag(f.local);
    if (capture.captured() > kMaxCapturedSignatures) {
      return Err::invalid_input(fmt::format("XML có hơn {} chữ ký, vượt giới hạn đọc", kMaxCapturedSignatures));
    }
    data_.resize(f.data_mark);
    namespaces_.leave(f.namespaces_mark);
    frames_.pop_back();
    return Status::Ok();
  }

  // Counts a name (or another text libxml2 interns) among the distinct ones, up to just past the tree's limit.
  void note_name(std::string_view name) {
    if (names_.size() > kMaxTreeDistinctNames) return;
    names_.insert(name);
    shape.distinct_names = names_.size();
  }

  Status text_run(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) {  // most runs hold no reference and are kept in place
      add_data(raw, true);
      return Status::Ok();
    }
    decoded_.clear();
    if (Status s = xml_decode_references(raw, decoded_); !s) return s;
    add_data(decoded_, false);
    return Status::Ok();
  }

  // Appends a piece of character data to the current element's. `stable` pieces are views into the input that
  // may be kept as they are; white space before any other data is left out (it would be trimmed anyway).
  void add_data(std::string_view piece, bool stable) {
    if (frames_.empty() || piece.empty()) return;
    Frame& f = frames_.back();
    if (!f.data_in_buffer && f.data_piece.empty()) {
      if (trim_text(piece).empty()) return;
      if (stable) {
        f.data_piece = piece;
        return;
      }
    }
    if (!f.data_in_buffer) {
      data_.append(f.data_piece);
      f.data_piece = {};
      f.data_in_buffer = true;
    }
    data_.append(piece);
  }

  std::vector<Frame> frames_;
  NamespaceScope namespaces_;
  std::string data_;  // the character data of open elements that came in several pieces, outermost first
  std::optional<InvoiceLine> line_;
  std::optional<InvoiceTaxSummary> summary_;
  std::string decoded_;
  bool placeholder_open_ = false;
  DistinctNames& names_ = DistinctNames::for_this_thread();
};

}  // namespace

Result<ParsedInvoice> parse_invoice_xml(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return Err::failed(errno_text(ec.value()));
  if (size > kMaxInvoiceXmlBytes) return Err::invalid_input(std::string(kTooLarge));
  auto bytes = read_file(path);
  if (!bytes) return bytes.err();
  return verify_invoice_xml(*bytes);
}

Result<ParsedInvoice> verify_invoice_xml(std::string_view bytes) {
  if (bytes.size() > kMaxInvoiceXmlBytes) return Err::invalid_input(std::string(kTooLarge));
  if (!is_valid_utf8(bytes) || starts_like_utf16_or_utf32(bytes)) return Err::invalid_input("XML phải dùng UTF-8");
  std::string_view text = bytes;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (declares_dtd(text)) return Err::invalid_input("XML chứa DTD/ENTITY không được phép");
  // The tree refuses them too; refused here, no value can hold one.
  if (const auto bad = find_forbidden_xml_character(text)) {
    return Err::invalid_input(fmt::format(
        "XML không well-formed: {} U+{:04X} không được phép trong XML (vị trí byte {})",
        bad->code_point < 0x20 ? "ký tự điều khiển" : "ký tự", static_cast<unsigned>(bad->code_point), bad->offset));
  }

  StreamingPass pass;
  if (Status s = pass.run(text); !s) return s.err();
  if (pass.invoice_count != 1) {
    return Err::invalid_input(fmt::format("XML phải chứa đúng một HDon/DLHDon, tìm thấy {}", pass.invoice_count));
  }
  if (!pass.has_id || trim_unicode_space(pass.id).empty()) {
    return Err::invalid_input("DLHDon thiếu thuộc tính Id để ràng buộc chữ ký");
  }

  const std::string* v = pass.values;
  ParsedInvoice invoice;
  invoice.sha256 = sha256_hex(bytes);
  invoice.document_id = std::move(pass.id);
  invoice.version = v[kVersion];
  invoice.invoice_type = v[kInvoiceType];
  invoice.template_code = v[kTemplateCode];
  invoice.serial = v[kSerial];
  invoice.invoice_no = v[kInvoiceNo];
  invoice.issue_date = v[kIssueDate];
  invoice.currency = v[kCurrency];
  invoice.exchange_rate = v[kExchangeRate];
  invoice.payment_method = v[kPaymentMethod];
  invoice.provider_tax_code = v[kProviderTaxCode];
  invoice.tax_authority_code = v[kTaxAuthorityCode];
  invoice.seller = read_invoice_party(v, kSellerName);
  invoice.buyer = read_invoice_party(v, kBuyerName);
  invoice.items = std::move(pass.items);
  invoice.tax_summaries = std::move(pass.tax_summaries);
  invoice.subtotal = v[kSubtotal];
  invoice.tax_total = v[kTaxTotal];
  invoice.discount_total = v[kDiscountTotal];
  invoice.grand_total = v[kGrandTotal];
  invoice.amount_in_words = v[kAmountInWords];
  invoice.signatures = pass.capture.take();

  verify_invoice_signatures(text, pass.shape, pass.tree.tree(), invoice);
  check_business_rules(invoice);
  set_schema_status(invoice);
  return invoice;
}

}  // namespace sokara::einvoice_xml

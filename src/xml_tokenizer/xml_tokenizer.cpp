/*
 * Splits XML text into tokens by scanning for delimiters; names and contents are views into the
 * input. next() looks at one or two characters at the cursor pos_ and hands markup to the reader
 * for its kind, which searches for the closing delimiter and moves pos_ past it. Start tags push
 * their name on open_ and end tags must match its top, so nesting is checked as tokens go by, and
 * input that ends with open_ not empty is a fault. The tokenizer itself neither decodes references
 * nor looks for forbidden characters: a caller applies those free functions to the raw text.
 */
#include "xml_tokenizer/xml_tokenizer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/byte_words.h"
#include "core/utf8.h"

namespace sokara {
namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// XML 1.0's Char production: tab, line feed, carriage return and the scalar values from U+0020 up, without
// U+FFFE and U+FFFF.
bool is_xml_character(char32_t c) {
  // Zero is refused here as well, which lets character_reference use 0 as its failure value.
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// A tag with more attributes than this checks names for repeats in a hash set instead of comparing each pair.
constexpr std::size_t kLinearDuplicateCheck = 8;

// The scalar value of a character reference body ("#123" or "#x7B"), or 0 when it is not a valid one.
char32_t character_reference(std::string_view body) {
  // The caller has already seen the leading '#', so the body is never empty here.
  std::string_view digits = body.substr(1);
  int base = 10;
  if (!digits.empty() && digits[0] == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  // Eight digits at most keep the value within 32 bits: "#xFFFFFFFF" just fits. Leading zeros
  // count too, so "#x000000041" with its nine digits is refused.
  if (digits.empty() || digits.size() > 8) return 0;
  char32_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return 0;
    }
    // For "#x7B" the value is 7, then 7 * 16 + 11 = 123.
    value = value * base + d;
  }
  return is_xml_character(value) ? value : 0;
}

// Readers pass the token's start, saved before pos_ moves, so the message points at the '<' of the
// faulty markup; only the fault for elements left open gives the end of the input.
Err fault(std::string_view what, std::size_t offset) {
  return Err::invalid_input(fmt::format("{} (vị trí byte {})", what, offset));
}

}  // namespace

std::string_view xml_local_name(std::string_view qualified_name) {
  const std::size_t colon = qualified_name.rfind(':');
  return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

// Text between references is copied in whole runs, and the result is not scanned again: "&amp;lt;"
// becomes "&lt;", not "<". On a fault, `out` keeps what was appended before it.
Status xml_decode_references(std::string_view raw, std::string& out) {
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t amp = raw.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(pos));
      break;
    }
    out.append(raw.substr(pos, amp - pos));
    // The search does not stop at another '&': in "a & b &lt;" the body is " b &lt", which is
    // refused below as an unknown entity.
    const std::size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) {
      return Err::invalid_input(fmt::format("Tham chiếu trong XML thiếu dấu ';': \"{}\"", raw.substr(amp, 16)));
    }
    const std::string_view body = raw.substr(amp + 1, semi - amp - 1);
    if (body == "lt") {
      out += '<';
    } else if (body == "gt") {
      out += '>';
    } else if (body == "amp") {
      out += '&';
    } else if (body == "apos") {
      out += '\'';
    } else if (body == "quot") {
      out += '"';
    } else if (!body.empty() && body[0] == '#') {
      const char32_t c = character_reference(body);
      if (c == 0)
        return Err::invalid_input(fmt::format("Tham chiếu ký tự không hợp lệ trong XML: &{};", body.substr(0, 16)));
      append_utf8(out, c);
    } else {
      return Err::invalid_input(
          fmt::format("Tham chiếu thực thể không được hỗ trợ trong XML: &{};", body.substr(0, 32)));
    }
    pos = semi + 1;
  }
  return Status::Ok();
}

std::optional<XmlForbiddenCharacter> find_forbidden_xml_character(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    // Eight bytes at once, read as one word: none below 0x20 and none 0xEF, as in most of a text, and none of
    // them can start a forbidden character.
    if (utf8.size() - i >= 8) {
      const std::uint64_t word = byte_words::load(bytes + i);
      // A hit only sends the bytes to the exact loop below. Tab and line feed are under 0x20 as
      // well, and 0xEF leads every character from U+F000 to U+FFFF, nearly all of them allowed.
      if (!byte_words::any_below(word, 0x20) && !byte_words::any_equal(word, 0xEF)) {
        i += 8;
        continue;
      }
    }
    // After at most eight bytes the outer loop tries a whole word again; the last bytes of a text,
    // fewer than eight, are checked only here.
    for (const std::size_t stop = std::min(i + 8, utf8.size()); i < stop; ++i) {
      const unsigned char b = bytes[i];
      if (b < 0x20) {
        if (b != 0x9 && b != 0xA && b != 0xD) return XmlForbiddenCharacter{i, b};
      } else if (b == 0xEF && i + 2 < utf8.size() && bytes[i + 1] == 0xBF && (bytes[i + 2] & 0xFE) == 0xBE) {
        // U+FFFE is EF BF BE and U+FFFF is EF BF BF, so the low bit of the third byte tells them
        // apart. Reading that byte may go past `stop`, but not past the text.
        return XmlForbiddenCharacter{i, static_cast<char32_t>(0xFFFE + (bytes[i + 2] & 1))};
      }
    }
  }
  return std::nullopt;
}

XmlTokenizer::XmlTokenizer(std::string_view text, XmlTokenizerLimits limits) : text_(text), limits_(limits) {}

Status XmlTokenizer::next(XmlToken& token) {
  token.attributes.clear();
  token.malformed_attributes = 0;
  token.name = {};
  token.content = {};
  token.offset = pos_;
  if (pos_ >= text_.size()) {
    token.kind = XmlTokenKind::End;
    // pos_ stays at the end, so another call gives the same answer.
    if (!open_.empty()) {
      return fault(fmt::format("hết dữ liệu khi thẻ <{}> chưa được đóng", open_.back()), text_.size());
    }
    return Status::Ok();
  }
  if (text_[pos_] != '<') {
    // The token is never empty, since the character at pos_ is not '<'. Without a further '<' it
    // runs to the end of the input.
    const void* lt = std::memchr(text_.data() + pos_, '<', text_.size() - pos_);
    const std::size_t end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - text_.data()) : text_.size();
    token.kind = XmlTokenKind::Text;
    token.content = text_.substr(pos_, end - pos_);
    pos_ = end;
    return Status::Ok();
  }
  if (pos_ + 1 >= text_.size()) return fault("thẻ không hoàn chỉnh ở cuối dữ liệu", pos_);
  switch (text_[pos_ + 1]) {
    case '/':
      return read_end_tag(token);
    case '!':
      return read_markup_declaration(token);
    case '?':
      return read_instruction(token);
    default:
      // Whatever follows the '<' counts as the start of a name; "< a>" then fails in read_tag as a
      // tag without one.
      return read_tag(token);
  }
}

Status XmlTokenizer::read_tag(XmlToken& token) {
  // Find the closing '>' outside quoted attribute values.
  const std::size_t start = pos_;
  std::size_t i = pos_ + 1;
  // Holds the quote that is open, or 0, so `<a t="x>y">` ends at its second '>' and an apostrophe
  // inside double quotes closes nothing.
  char quote = 0;
  for (; i < text_.size(); ++i) {
    const char c = text_[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (i >= text_.size()) return fault("thẻ mở không được đóng bằng '>'", start);
  std::string_view inner = text_.substr(start + 1, i - start - 1);
  pos_ = i + 1;

  // This '/' cannot belong to a quoted value, because the scan stopped outside quotes: in `<a
  // t="x/">` the last character is the closing quote.
  const bool empty = !inner.empty() && inner.back() == '/';
  if (empty) inner.remove_suffix(1);
  std::size_t name_end = 0;
  while (name_end < inner.size() && !is_xml_space(inner[name_end])) ++name_end;
  token.name = inner.substr(0, name_end);
  if (token.name.empty()) return fault("thẻ không có tên", start);
  read_attributes(inner.substr(name_end), token);
  // read_attributes gives up once it has counted one more than the limit, which is enough to fail
  // here without reading the rest of a huge tag.
  if (token.attributes.size() + token.malformed_attributes > limits_.max_attributes) {
    return fault(fmt::format("thẻ <{}> có hơn {} thuộc tính", token.name, limits_.max_attributes), start);
  }
  // Returning before the depth check means an empty tag neither counts towards max_depth nor waits
  // for an end tag.
  if (empty) {
    token.kind = XmlTokenKind::EmptyTag;
    return Status::Ok();
  }
  token.kind = XmlTokenKind::StartTag;
  // The push below adds one, so with a limit of 256 the 257th nested start tag is refused.
  if (open_.size() >= limits_.max_depth) {
    return fault(fmt::format("phần tử lồng sâu quá {} cấp", limits_.max_depth), start);
  }
  open_.push_back(token.name);
  return Status::Ok();
}

// Relies on the caller appending `name` to `earlier` whenever this returns false. That keeps the
// set equal to the list from the ninth attribute on.
bool XmlTokenizer::is_repeated_name(std::string_view name, const std::vector<XmlAttribute>& earlier) {
  if (earlier.size() < kLinearDuplicateCheck) {
    for (const XmlAttribute& a : earlier) {
      if (a.name == name) return true;
    }
    return false;
  }
  if (earlier.size() == kLinearDuplicateCheck) {  // the set takes over: fill it with the names so far
    // The set is shared by all tags and may hold an earlier tag's names. A repeat found at exactly
    // eight leaves the list at eight, so the next call fills the set again, which costs eight
    // names at most.
    names_.clear();
    for (const XmlAttribute& a : earlier) names_.insert(a.name);
  }
  // One insertion both looks the name up and remembers it for the attributes that follow.
  return !names_.insert(name).second;
}

void XmlTokenizer::read_attributes(std::string_view body, XmlToken& token) {
  std::size_t i = 0;
  const auto skip_space = [&] {
    while (i < body.size() && is_xml_space(body[i])) ++i;
  };
  // A malformed attribute is skipped up to the next white space outside quotes, where the next one may start.
  const auto skip_malformed = [&] {
    ++token.malformed_attributes;
    char quote = 0;
    for (; i < body.size(); ++i) {
      const char c = body[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (is_xml_space(c)) {
        break;
      }
    }
  };
  while (true) {
    skip_space();
    if (i >= body.size()) return;
    if (token.attributes.size() + token.malformed_attributes > limits_.max_attributes) return;  // refused anyway
    const std::size_t name_start = i;
    while (i < body.size() && !is_xml_space(body[i]) && body[i] != '=' && body[i] != '"' && body[i] != '\'') ++i;
    const std::string_view name = body.substr(name_start, i - name_start);
    skip_space();
    // In `<a b c="1">` the bare b is counted and c is still read. An empty name means i stands on
    // '=' or a quote; skip_malformed has to step over it, or the loop would never move on.
    if (name.empty() || i >= body.size() || body[i] != '=') {
      if (name.empty())
        skip_malformed();
      else
        ++token.malformed_attributes;  // a bare name: what follows may be the next attribute
      continue;
    }
    ++i;
    skip_space();
    // In `a=1 b="2"` the unquoted 1 is skipped up to the space and b is read as usual.
    if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) {
      skip_malformed();
      continue;
    }
    const char quote = body[i];
    const std::size_t close = body.find(quote, i + 1);
    if (close == std::string_view::npos) {  // cannot happen: the tag's end was found outside quotes
      i = body.size();
      ++token.malformed_attributes;
      continue;
    }
    const std::string_view value = body.substr(i + 1, close - i - 1);
    // No white space is demanded after a value, so `a="1"b="2"` gives two attributes.
    i = close + 1;
    // The first value of a name stands; later ones are only counted.
    if (is_repeated_name(name, token.attributes)) {
      ++token.malformed_attributes;
      continue;
    }
    token.attributes.push_back({name, value});
  }
}

Status XmlTokenizer::read_end_tag(XmlToken& token) {
  const std::size_t start = pos_;
  const std::size_t close = text_.find('>', pos_ + 2);
  if (close == std::string_view::npos) return fault("thẻ đóng không được đóng bằng '>'", start);
  // White space is accepted before the '>' but not after "</": "</a >" closes a, while "</ a>" is
  // a fault.
  std::string_view name = text_.substr(pos_ + 2, close - pos_ - 2);
  while (!name.empty() && is_xml_space(name.back())) name.remove_suffix(1);
  pos_ = close + 1;
  for (char c : name) {
    if (is_xml_space(c)) return fault(fmt::format("thẻ đóng </{}> không hợp lệ", name), start);
  }
  if (name.empty()) return fault("thẻ đóng không có tên", start);
  if (open_.empty()) return fault(fmt::format("thẻ đóng </{}> không có thẻ mở tương ứng", name), start);
  // Names are compared byte for byte, prefix and case included, with the innermost open element
  // only.
  if (open_.back() != name) {
    return fault(fmt::format("thẻ đóng </{}> không khớp thẻ mở <{}>", name, open_.back()), start);
  }
  open_.pop_back();
  token.kind = XmlTokenKind::EndTag;
  token.name = name;
  return Status::Ok();
}

Status XmlTokenizer::read_markup_declaration(XmlToken& token) {
  const std::size_t start = pos_;
  const std::string_view rest = text_.substr(pos_);
  if (rest.starts_with("<!--")) {
    // Searching after the opening four characters keeps "<!-->" from closing itself with its own
    // dashes.
    const std::size_t close = text_.find("-->", pos_ + 4);
    if (close == std::string_view::npos) return fault("chú thích không được đóng bằng '-->'", start);
    token.kind = XmlTokenKind::Comment;
    token.content = text_.substr(pos_ + 4, close - pos_ - 4);
    pos_ = close + 3;
    return Status::Ok();
  }
  if (rest.starts_with("<![CDATA[")) {
    const std::size_t close = text_.find("]]>", pos_ + 9);
    if (close == std::string_view::npos) return fault("đoạn CDATA không được đóng bằng ']]>'", start);
    token.kind = XmlTokenKind::CData;
    token.content = text_.substr(pos_ + 9, close - pos_ - 9);
    pos_ = close + 3;
    return Status::Ok();
  }
  if (rest.starts_with("<!DOCTYPE")) {
    // The internal subset in brackets may hold '>' of its own declarations; quoted literals may too.
    int brackets = 0;
    char quote = 0;
    // In `<!DOCTYPE a [<!ELEMENT b ANY>]>` the first '>' is met with one bracket open and passed
    // over; the last one ends the token.
    for (std::size_t i = pos_ + 9; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        token.kind = XmlTokenKind::Doctype;
        token.content = text_.substr(pos_ + 9, i - pos_ - 9);
        pos_ = i + 1;
        return Status::Ok();
      }
    }
    return fault("khai báo DOCTYPE không được đóng", start);
  }
  // Keywords are matched in upper case only, so "<!doctype" ends up here.
  return fault("khai báo bắt đầu bằng '<!' không hợp lệ", start);
}

Status XmlTokenizer::read_instruction(XmlToken& token) {
  const std::size_t start = pos_;
  const std::size_t close = text_.find("?>", pos_ + 2);
  if (close == std::string_view::npos) return fault("chỉ thị xử lý không được đóng bằng '?>'", start);
  const std::string_view inner = text_.substr(pos_ + 2, close - pos_ - 2);
  std::size_t name_end = 0;
  while (name_end < inner.size() && !is_xml_space(inner[name_end])) ++name_end;
  if (name_end == 0) return fault("chỉ thị xử lý không có tên", start);
  token.kind = XmlTokenKind::ProcessingInstruction;
  token.name = inner.substr(0, name_end);
  // The white space after the target stays in the content: `<?xml version="1.0"?>` gives "
  // version=\"1.0\"".
  token.content = inner.substr(name_end);
  pos_ = close + 2;
  return Status::Ok();
}

}  // namespace sokara

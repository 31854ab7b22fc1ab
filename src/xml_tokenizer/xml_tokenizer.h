// A small streaming XML tokenizer over UTF-8 text held in memory: one token at a time (tags, text, CDATA,
// comments, processing instructions, DOCTYPE), with every fault of markup returned as a Vietnamese description.
//
// It checks what a reader of document content needs and no more: tags are closed, end tags match their start tags
// (no stray or missing end tag), nesting stays under a depth limit and a tag under an attribute limit. It does not
// check name characters, a single document element or text outside it, and it never expands entities or reads a DTD: a
// DOCTYPE is only a token. Attributes that are malformed (no "=", no quotes, a second attribute of the same name) are
// left out of the tag's list and counted. Every token costs time linear in its length, whatever the number of
// attributes of a tag. Names and raw texts are views into the input, which must outlive the tokenizer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result.h"

namespace sokara {

// The part of a qualified XML name after its last ':' (the whole name when there is none).
std::string_view xml_local_name(std::string_view qualified_name);

// Replaces the character references and the five predefined entity references (lt, gt, amp, apos, quot) of a raw
// text or attribute value, appending the result to `out`. Any other reference, or a character reference to a
// character that XML 1.0 does not allow (zero, a control character other than tab, line feed and carriage return,
// a surrogate, U+FFFE, U+FFFF, beyond U+10FFFF), fails with a description naming it.
Status xml_decode_references(std::string_view raw, std::string& out);

// A character of valid UTF-8 text that XML 1.0 does not allow in a document: its byte offset and code point.
struct XmlForbiddenCharacter {
  std::size_t offset = 0;
  char32_t code_point = 0;
};

// The first character of `utf8` outside XML 1.0's character range (a control character other than tab, line feed
// and carriage return, U+FFFE or U+FFFF), or nothing. `utf8` must be valid UTF-8.
std::optional<XmlForbiddenCharacter> find_forbidden_xml_character(std::string_view utf8);

struct XmlAttribute {
  std::string_view name;       // qualified name as written
  std::string_view raw_value;  // between the quotes, references not decoded
};

enum class XmlTokenKind {
  StartTag,               // <a ...>
  EmptyTag,               // <a .../>: no end tag follows and nothing is pushed
  EndTag,                 // </a>
  Text,                   // raw character data between markup, references not decoded
  CData,                  // the content of <![CDATA[...]]>
  Comment,                // the content of <!--...-->
  ProcessingInstruction,  // <?target ...?>, the XML declaration included; name is the target
  Doctype,                // <!DOCTYPE ...>; content is everything between "<!DOCTYPE" and the closing ">"
  End,                    // end of input, every element closed
};

struct XmlToken {
  XmlTokenKind kind = XmlTokenKind::End;
  std::string_view name;                 // tag name or processing-instruction target
  std::string_view content;              // raw text, CDATA, comment, instruction or DOCTYPE content
  std::vector<XmlAttribute> attributes;  // StartTag and EmptyTag only, in document order
  std::size_t malformed_attributes = 0;  // attributes left out of `attributes`
  std::size_t offset = 0;                // byte offset of the token in the input
};

struct XmlTokenizerLimits {
  std::size_t max_depth = 256;        // open elements at once
  std::size_t max_attributes = 1024;  // on one tag, malformed ones included
};

class XmlTokenizer {
 public:
  explicit XmlTokenizer(std::string_view text, XmlTokenizerLimits limits = {});

  // Reads the next token into `token` (its attribute list is reused). A fault of markup is the error; after a
  // fault or after End, further calls repeat End or the fault's text is not guaranteed: stop reading.
  Status next(XmlToken& token);

  // Number of elements open after the last token (an EndTag has already been popped).
  std::size_t depth() const { return open_.size(); }

 private:
  Status read_tag(XmlToken& token);
  Status read_end_tag(XmlToken& token);
  Status read_markup_declaration(XmlToken& token);
  Status read_instruction(XmlToken& token);
  void read_attributes(std::string_view body, XmlToken& token);
  // True when `name` is among the names of `earlier` (the attributes of the tag read so far).
  bool is_repeated_name(std::string_view name, const std::vector<XmlAttribute>& earlier);

  std::string_view text_;
  std::size_t pos_ = 0;
  XmlTokenizerLimits limits_;
  std::vector<std::string_view> open_;
  std::unordered_set<std::string_view> names_;  // attribute names of the current tag, once it has many
};

}  // namespace sokara

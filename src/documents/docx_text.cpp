#include "documents/docx_text.h"

#include <fmt/format.h>

#include <vector>

#include "core/utf8.h"
#include "documents/zip_entry.h"
#include "xml_tokenizer/xml_tokenizer.h"

namespace sokara::documents {

namespace {

class ParagraphCollector {
 public:
  void append(std::string_view text) { current_ += text; }
  // Ends the current paragraph: without its trailing white space, and left out when nothing else remains.
  void close() {
    const std::string_view trimmed = trim_unicode_space(current_);
    if (!trimmed.empty()) {
      const std::size_t end = static_cast<std::size_t>(trimmed.data() - current_.data()) + trimmed.size();
      paragraphs_.emplace_back(current_, 0, end);
    }
    current_.clear();
  }
  std::string joined() const {
    std::string out;
    for (const std::string& p : paragraphs_) {
      if (!out.empty()) out += '\n';
      out += p;
    }
    return out;
  }

 private:
  std::string current_;
  std::vector<std::string> paragraphs_;
};

}  // namespace

Result<std::string> docx_xml_paragraph_text(std::string_view xml) {
  XmlTokenizer tokenizer(xml);
  XmlToken token;
  ParagraphCollector paragraphs;
  std::string decoded;
  for (;;) {
    if (Status s = tokenizer.next(token); !s)
      return Err::invalid_input(fmt::format("Lỗi parse DOCX XML: {}", s.error()));
    const std::string_view name = token.name;
    switch (token.kind) {
      case XmlTokenKind::StartTag:
        if (name.ends_with("tab")) paragraphs.append("\t");
        break;
      case XmlTokenKind::EmptyTag:
        if (name.ends_with("tab")) paragraphs.append("\t");
        if (name.ends_with("br") || name.ends_with("cr")) paragraphs.append("\n");
        if (name.ends_with("p")) paragraphs.close();
        break;
      case XmlTokenKind::EndTag:
        if (name.ends_with("br") || name.ends_with("cr")) paragraphs.append("\n");
        if (name.ends_with("p")) paragraphs.close();
        break;
      case XmlTokenKind::Text:
        // Line breaks around the document element (after the declaration) are not the document's text.
        if (tokenizer.depth() == 0) break;
        decoded.clear();
        // A text whose references cannot be resolved is left out, not the whole document.
        if (xml_decode_references(token.content, decoded)) paragraphs.append(decoded);
        break;
      case XmlTokenKind::End:
        paragraphs.close();
        return paragraphs.joined();
      default:
        break;
    }
  }
}

Result<std::string> docx_paragraph_text(const std::filesystem::path& path, std::size_t max_body_bytes) {
  auto entry = read_zip_entry(path, "word/document.xml", max_body_bytes);
  if (!entry) return entry.err();
  if (!entry->found) return Err::invalid_input("DOCX thiếu word/document.xml");
  if (!is_valid_utf8(entry->bytes))
    return Err::invalid_input("Lỗi parse DOCX XML: word/document.xml không phải văn bản UTF-8");
  return docx_xml_paragraph_text(entry->bytes);
}

}  // namespace sokara::documents

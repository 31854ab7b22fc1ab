#include "documents/docx_text.h"

#include <fmt/format.h>

#include <vector>

#include "core/utf8.h"
#include "documents/zip_entry.h"
#include "xml_tokenizer/xml_tokenizer.h"

namespace sokara::documents {

namespace {

// The local part of an element's name: "tbl" of "w:tbl".
std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The body's paragraphs, and its tables one line per row: "| cell | cell |", each cell its paragraphs joined by
// blanks. A table inside a cell gives its text to that cell.
class BodyCollector {
 public:
  void append(std::string_view text) { current_ += text; }
  // Ends the current paragraph: without its trailing white space, and left out when nothing else remains.
  void close() {
    const std::string_view trimmed = trim_unicode_space(current_);
    if (!trimmed.empty()) {
      if (in_cell_) {
        for (std::string_view word : split_unicode_space(trimmed)) {
          if (!cell_.empty()) cell_ += ' ';
          cell_ += word;
        }
      } else {
        const std::size_t end = static_cast<std::size_t>(trimmed.data() - current_.data()) + trimmed.size();
        paragraphs_.emplace_back(current_, 0, end);
      }
    }
    current_.clear();
  }
  void table_start() { ++tables_; }
  void table_end() {
    if (tables_ > 0) --tables_;
  }
  void row_start() {
    if (tables_ == 1) row_.clear();
  }
  void row_end() {
    if (tables_ != 1) return;
    bool filled = false;
    std::string line = "|";
    for (const std::string& cell : row_) {
      filled |= !cell.empty();
      line += ' ';
      line += cell;
      line += " |";
    }
    if (filled) paragraphs_.push_back(std::move(line));
    row_.clear();
  }
  void cell_start() {
    if (tables_ != 1) return;
    close();
    cell_.clear();
    in_cell_ = true;
  }
  void cell_end() {
    if (tables_ != 1) return;
    close();
    row_.push_back(std::move(cell_));
    cell_.clear();
    in_cell_ = false;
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
  int tables_ = 0;  // how deep inside tables the reading is
  bool in_cell_ = false;
  std::string cell_;
  std::vector<std::string> row_;
};

}  // namespace

Result<std::string> docx_xml_paragraph_text(std::string_view xml) {
  XmlTokenizer tokenizer(xml);
  XmlToken token;
  BodyCollector paragraphs;
  std::string decoded;
  for (;;) {
    if (Status s = tokenizer.next(token); !s)
      return Err::invalid_input(fmt::format("Lỗi parse DOCX XML: {}", s.error()));
    const std::string_view name = token.name;
    switch (token.kind) {
      case XmlTokenKind::StartTag:
        if (name.ends_with("tab")) paragraphs.append("\t");
        if (const std::string_view local = local_name(name); local == "tbl") {
          paragraphs.table_start();
        } else if (local == "tr") {
          paragraphs.row_start();
        } else if (local == "tc") {
          paragraphs.cell_start();
        }
        break;
      case XmlTokenKind::EmptyTag:
        if (local_name(name) == "tc") {
          paragraphs.cell_start();
          paragraphs.cell_end();
        }
        if (name.ends_with("tab")) paragraphs.append("\t");
        if (name.ends_with("br") || name.ends_with("cr")) paragraphs.append("\n");
        if (name.ends_with("p")) paragraphs.close();
        break;
      case XmlTokenKind::EndTag:
        if (name.ends_with("br") || name.ends_with("cr")) paragraphs.append("\n");
        if (name.ends_with("p")) paragraphs.close();
        if (const std::string_view local = local_name(name); local == "tbl") {
          paragraphs.table_end();
        } else if (local == "tr") {
          paragraphs.row_end();
        } else if (local == "tc") {
          paragraphs.cell_end();
        }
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

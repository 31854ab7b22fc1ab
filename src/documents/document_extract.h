// The text of one document, page by page, as every extractor gives it (DocumentExtract), its Markdown form with a
// provenance comment, and the test of whether it holds enough text to be used as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/fields.h"

namespace sokara::documents {

struct DocumentPage {
  std::uint32_t page = 1;  // 1 for the first page
  std::string text;
  static constexpr const char* kRecordName = "DocumentPage";
  static auto fields() {
    return std::make_tuple(records::field("page", &DocumentPage::page), records::field("text", &DocumentPage::text));
  }
};

struct DocumentExtract {
  std::string text;
  std::vector<DocumentPage> pages;
  std::string parser;  // "plain", "invoice-xml", "docx-xml", "pdf-textlayer" or "pdf-ocr"
  std::string parser_version;
  std::optional<std::string> ocr_model;  // "tesseract:" and the languages, on OCR results only
  double confidence = 0.0;
  bool used_ocr = false;
  static constexpr const char* kRecordName = "DocumentExtract";
  static auto fields() {
    return std::make_tuple(records::field("text", &DocumentExtract::text),
                           records::field("pages", &DocumentExtract::pages),
                           records::field("parser", &DocumentExtract::parser),
                           records::field("parser_version", &DocumentExtract::parser_version),
                           records::field("ocr_model", &DocumentExtract::ocr_model),
                           records::field("confidence", &DocumentExtract::confidence),
                           records::field("used_ocr", &DocumentExtract::used_ocr));
  }
};

// The characters (Unicode scalar values) of `text` that are not Unicode white space; an invalid byte counts as one.
std::size_t count_non_space(std::string_view text);

// True when `text` holds a character that is not Unicode white space.
bool has_non_space(std::string_view text);

// Whether the extract holds enough text to be used as text: 80 non-white-space characters in `text`, or 20 in the
// text of one of its pages.
bool has_enough_text(const DocumentExtract& extract);

// The pages as one text: each page is the line "<!-- page N -->" followed by its text, pages separated by a
// blank line.
std::string page_marker(const std::vector<DocumentPage>& pages);

// The Markdown form: "<!-- parser=… version=… ocr=… confidence=… -->", a blank line, then "## Trang N", a blank
// line, the trimmed page text and a blank line per page; without pages, the trimmed whole text.
std::string extract_to_markdown(const DocumentExtract& extract);

}  // namespace sokara::documents

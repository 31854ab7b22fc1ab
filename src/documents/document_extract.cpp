/*
 * Measures how much visible text an extract holds and writes its pages out as marked text.
 */
#include "documents/document_extract.h"

#include <fmt/format.h>

#include "core/decimal_text.h"
#include "core/utf8.h"

namespace sokara::documents {

std::size_t count_non_space(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    if (!c.valid || !is_unicode_space(c.value)) ++count;
    pos += c.length;
  }
  return count;
}

bool has_non_space(std::string_view text) { return !trim_unicode_space(text).empty(); }

bool has_enough_text(const DocumentExtract& extract) {
  constexpr std::size_t kWholeText = 80;
  constexpr std::size_t kOnePage = 20;
  // Either test is enough: 50 characters in all pass when 25 stand on one page, but not when
  // spread as ten on each of five pages.
  if (count_non_space(extract.text) >= kWholeText) return true;
  for (const DocumentPage& page : extract.pages) {
    if (count_non_space(page.text) >= kOnePage) return true;
  }
  return false;
}

std::string page_marker(const std::vector<DocumentPage>& pages) {
  std::string out;
  for (const DocumentPage& page : pages) {
    // The separator goes before every page but the first, so the result does not end in an added
    // blank line.
    if (!out.empty()) out += "\n\n";
    out += fmt::format("<!-- page {} -->\n", page.page);
    out += page.text;
  }
  return out;
}

std::string extract_to_markdown(const DocumentExtract& extract) {
  std::string out =
      fmt::format("<!-- parser={} version={} ocr={} confidence={} -->\n\n", extract.parser, extract.parser_version,
                  extract.ocr_model.value_or("none"), plain_decimal(extract.confidence));
  // Pages take precedence: `text` is written only when there are none, and then without a page
  // heading.
  if (extract.pages.empty()) {
    out += trim_unicode_space(extract.text);
    return out;
  }
  for (const DocumentPage& page : extract.pages) {
    out += fmt::format("## Trang {}\n\n", page.page);
    out += trim_unicode_space(page.text);
    out += "\n\n";
  }
  return out;
}

}  // namespace sokara::documents

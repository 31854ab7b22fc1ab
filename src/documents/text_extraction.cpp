/*
 * Turns a document file into text, pages and a confidence, with the reader chosen by extension.
 * Plain text, DOCX and invoice XML give at most one page and pass on their reader's error. A PDF
 * has fallbacks instead: its text layer, then OCR, then whatever the text layer held, and it fails
 * only when none of these serves.
 */
#include "documents/text_extraction.h"

#include <fmt/format.h>

#include "core/utf8.h"
#include "documents/document_file.h"
#include "documents/docx_text.h"
#include "documents/pdf_text_layer.h"
#include "einvoice_xml/invoice_reader.h"
#include "einvoice_xml/invoice_render.h"

namespace sokara::documents {

namespace {

DocumentExtract single_page(std::string text, std::string parser, std::string version, double confidence) {
  DocumentExtract extract;
  // Copies `text` before the move below empties it; blank text gives no page.
  if (has_non_space(text)) extract.pages.push_back({1, text});
  extract.text = std::move(text);
  extract.parser = std::move(parser);
  extract.parser_version = std::move(version);
  extract.confidence = confidence;
  return extract;
}

Result<DocumentExtract> plain_text(const std::filesystem::path& path) {
  auto text = read_document_text(path);
  if (!text) return text.err();
  return single_page(std::move(*text), "plain", "1", 1.0);
}

Result<DocumentExtract> invoice_xml(const std::filesystem::path& path) {
  auto invoice = einvoice_xml::parse_invoice_xml(path);
  if (!invoice) return invoice.err();
  DocumentExtract extract;
  extract.text = einvoice_xml::invoice_to_markdown(*invoice);
  extract.pages.push_back({1, extract.text});
  extract.parser = "invoice-xml";
  extract.parser_version = invoice->parser_version;
  extract.confidence = invoice->validation.business_valid ? 1.0 : 0.8;
  return extract;
}

Result<DocumentExtract> docx(const std::filesystem::path& path) {
  auto text = docx_paragraph_text(path);
  if (!text) return text.err();
  const double confidence = has_non_space(*text) ? 0.95 : 0.0;
  return single_page(std::move(*text), "docx-xml", "1", confidence);
}

Result<DocumentExtract> pdf(const std::filesystem::path& path, const OcrSettings& ocr) {
  PdfTextLayerResult layer = pdf_text_layer_extract(path);
  // One page that needs OCR sends the whole document there, and a sufficient OCR result replaces
  // the layer's text, with no merging by page.
  if (!layer.needs_ocr && has_enough_text(layer.extract)) return std::move(layer.extract);
  auto scanned = ocr_scanned_pdf(path, ocr);
  if (scanned && has_enough_text(*scanned)) return std::move(*scanned);
  // The OCR error is dropped here: even a little text from the layer is preferred to failing.
  if (has_non_space(layer.extract.text)) return std::move(layer.extract);
  return Err::invalid_input(kNoPdfTextMessage);
}

}  // namespace

PdfTextLayerResult pdf_text_layer_extract(const std::filesystem::path& path) {
  PdfTextLayerResult result;
  DocumentExtract& extract = result.extract;
  extract.parser = "pdf-textlayer";
  extract.parser_version = pdf_text_layer_version();
  auto layer = read_pdf_text_layer(path);
  if (!layer) {
    // An unreadable file is no error here: the extract stays empty and asks for OCR.
    result.needs_ocr = true;
    return result;
  }
  for (const PdfPageText& page : layer->pages) {
    result.needs_ocr = result.needs_ocr || page.needs_ocr;
    const std::string_view trimmed = trim_unicode_space(page.text);
    // Blank pages are skipped but numbers are kept: if the second of three is blank, pages 1 and 3
    // remain.
    if (!trimmed.empty()) extract.pages.push_back({static_cast<std::uint32_t>(page.index + 1), std::string(trimmed)});
  }
  extract.text = page_marker(extract.pages);
  const std::size_t n = count_non_space(extract.text);
  // Averages over the kept pages; max() prevents a division by zero when there are none. 100
  // characters on two pages average 50 and give 0.9, on three 33 and give 0.35.
  const std::size_t average = n / std::max<std::size_t>(extract.pages.size(), 1);
  extract.confidence = n >= 80 && average >= 40 ? 0.9 : 0.35;
  return result;
}

Result<DocumentExtract> extract_document_text(const std::filesystem::path& path, std::string_view extension,
                                              const OcrSettings& ocr) {
  // Extensions are matched exactly: lower case, without the dot.
  if (extension == "txt" || extension == "csv" || extension == "md" || extension == "json") return plain_text(path);
  if (extension == "xml") return invoice_xml(path);
  if (extension == "docx") return docx(path);
  if (extension == "pdf") return pdf(path, ocr);
  return Err::invalid_input(fmt::format("Định dạng chưa hỗ trợ extract: {}", extension));
}

}  // namespace sokara::documents

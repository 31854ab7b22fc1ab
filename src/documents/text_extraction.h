// Text of one local document file, chosen by its extension: plain text as it is, an e-invoice XML as its Markdown
// summary, a DOCX by its paragraphs, a PDF by its text layer and, when that is missing or too thin, by OCR of its
// pages. Everything runs locally. Blocking: callers run it on a blocking thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "documents/document_extract.h"
#include "documents/ocr.h"

namespace sokara::documents {

inline constexpr const char* kNoPdfTextMessage =
    "PDF không có text layer và OCR không dùng được. Cài Poppler (pdftoppm) + Tesseract (vie+eng) cho PDF scan.";

// The extract of the file at `path` by `extension` (compared exactly: "txt", "csv", "md", "json", "xml", "docx",
// "pdf"); any other fails with "Định dạng chưa hỗ trợ extract: {extension}". `ocr` says where OCR finds its programs.
Result<DocumentExtract> extract_document_text(const std::filesystem::path& path, std::string_view extension,
                                              const OcrSettings& ocr = {});

// The text-layer result of a PDF and whether it calls for OCR; a PDF that cannot be read gives an empty result
// that does.
struct PdfTextLayerResult {
  DocumentExtract extract;
  bool needs_ocr = false;
};
PdfTextLayerResult pdf_text_layer_extract(const std::filesystem::path& path);

}  // namespace sokara::documents

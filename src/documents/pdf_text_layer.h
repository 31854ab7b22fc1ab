// The text layer of a PDF file read page by page with poppler, each page's text rebuilt from its positioned words
// (pdf_layout.h), with this reader's judgement of whether the page needs OCR (almost no text, yet ink on the page).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace sokara::documents {

struct PdfPageText {
  std::size_t index = 0;  // zero-based
  std::string text;
  bool needs_ocr = false;
};

struct PdfTextLayer {
  std::vector<PdfPageText> pages;
};

// Pages of a PDF whose text layer is read: a document longer than that is read up to there, so that a file of
// countless pages cannot hold an import for ever (the index takes far fewer passages anyway).
inline constexpr int kMaxPdfTextPages = 1000;

// The pages of the PDF in order, at most the first kMaxPdfTextPages. Fails (with a Vietnamese text) on a file that is
// not a PDF, is damaged or is encrypted.
Result<PdfTextLayer> read_pdf_text_layer(const std::filesystem::path& path);

// The version text of the text-layer reader in use.
std::string pdf_text_layer_version();

}  // namespace sokara::documents

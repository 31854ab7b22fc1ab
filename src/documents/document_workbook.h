// One document as a one-sheet Excel workbook: a JSON array of objects as a table with a column per key, a CSV file
// cell by cell, a VAT invoice as its recognised facts and goods lines, any other document as its text page by page.
// Blocking: callers run it on a blocking thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "documents/ocr.h"

namespace sokara::documents {

inline constexpr const char* kJsonNotObjectArrayMessage = "JSON cần là mảng các object để xuất theo cột";

// Writes the workbook of the document at `path` (its `extension` lower-cased, without the dot) to `destination`.
// Fails with kJsonNotObjectArrayMessage, or the texts of reading, JSON parsing, extract_document_text or the
// workbook writer; nothing is written to `destination` on failure.
Status export_document_excel(const std::filesystem::path& path, std::string_view extension,
                             const std::filesystem::path& destination, const OcrSettings& ocr = {});

}  // namespace sokara::documents

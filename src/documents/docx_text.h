// The paragraphs of a DOCX file's main document part ("word/document.xml") as text, one line per paragraph, and its
// tables one line per row, "| cell | cell |", as the PDF text layer writes them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::documents {

// The largest main document part read: a DOCX whose "word/document.xml" unpacks to more is refused.
inline constexpr std::size_t kMaxDocxBodyBytes = std::size_t{64} << 20;

// The paragraphs of the archive's "word/document.xml", each without trailing white space, empty ones left out,
// joined by line feeds; tabs and breaks inside a paragraph become tab and line-feed characters. A table row is one
// line "| cell | cell |" in its place (a row of empty cells none), each cell its paragraphs with every run of white
// space one blank; a table inside a cell adds its text to that cell. Fails with
// "DOCX thiếu word/document.xml", "Lỗi parse DOCX XML: …", or the ZIP reader's and file system's texts.
Result<std::string> docx_paragraph_text(const std::filesystem::path& path,
                                        std::size_t max_body_bytes = kMaxDocxBodyBytes);

// The same reading over the XML text of a main document part.
Result<std::string> docx_xml_paragraph_text(std::string_view xml);

}  // namespace sokara::documents

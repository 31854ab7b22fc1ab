// A document file read whole as UTF-8 text, within a size limit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace sokara::documents {

// The largest text file read whole (plain text, CSV, JSON).
inline constexpr std::size_t kMaxDocumentTextBytes = std::size_t{64} << 20;

// The file's bytes when they are valid UTF-8. Fails with the file system's text, with "Tệp quá lớn …" above
// `max_bytes`, and with "Tệp không phải văn bản UTF-8 hợp lệ" on other bytes.
Result<std::string> read_document_text(const std::filesystem::path& path,
                                       std::size_t max_bytes = kMaxDocumentTextBytes);

}  // namespace sokara::documents

// File helpers: every file the back end writes is replaced atomically (temporary file beside it, then rename).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara {

// Writes `bytes` to a temporary file beside `path`, flushes it, and renames it over `path`.
// `mode` is applied to the new file before the rename. The error is the system's text.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// Reads a whole file; the error is the system's text.
Result<std::string> read_file(const std::filesystem::path& path);

// The text of errno as the system words it.
std::string errno_text(int err);

}  // namespace sokara

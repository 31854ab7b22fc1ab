// Diagnostics: one line on standard error, "[tag] message". No file, no level.
#pragma once

#include <string_view>

namespace sokara {

// Writes "[tag] message\n" to standard error as one write, so lines of concurrent threads never interleave.
void log_line(std::string_view tag, std::string_view message);

}  // namespace sokara

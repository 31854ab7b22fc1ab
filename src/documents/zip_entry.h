// One entry of a ZIP archive read whole into memory, within a byte limit on its unpacked size (a small archive that
// unpacks to gigabytes is refused, not unpacked). Stored, deflated and Zstandard entries are read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::documents {

struct ZipEntryRead {
  bool found = false;  // the archive has an entry of exactly that name
  std::string bytes;   // its unpacked content, when found
};

// Opens the archive at `path` and reads the entry named exactly `name`. Fails, of kind InvalidInput, with a
// Vietnamese sentence followed by the file system's or the ZIP reader's own words in brackets when the archive
// cannot be opened ("Tệp không phải tệp nén ZIP (như DOCX, XLSX) hợp lệ (Not a zip archive)") or the entry cannot
// be read, and with a Vietnamese text when the entry unpacks to more than `max_bytes`.
Result<ZipEntryRead> read_zip_entry(const std::filesystem::path& path, std::string_view name, std::size_t max_bytes);

}  // namespace sokara::documents

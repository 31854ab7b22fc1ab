#include "core/panic.h"

#include <fmt/format.h>

#include <string_view>

namespace sokara {

std::string location_text(const SourceLocation& where) {
  std::string_view file = where.file_name();
  // The compiler records the path it was given: absolute in our builds, so the source tree's own prefix goes. A
  // compiler cache with a base folder passes it relative to the build folder, which sits in the source tree's root.
  constexpr std::string_view kSourceDir = SOKARA_SOURCE_DIR "/";
  if (file.starts_with(kSourceDir)) {
    file.remove_prefix(kSourceDir.size());
  } else {
    while (file.starts_with("../")) file.remove_prefix(3);
  }
  return fmt::format("{}:{}:{}", file, where.line(), where.column());
}

}  // namespace sokara

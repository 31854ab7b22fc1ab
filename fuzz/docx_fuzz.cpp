// A DOCX file: the ZIP archive opened from a file (in memory, under /proc/self/fd), its main part unpacked within a
// limit and read; the same bytes also go straight to the reader of the main part's XML.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "documents/docx_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sokara::documents;
  (void)docx_xml_paragraph_text(std::string_view(reinterpret_cast<const char*>(data), size));
  const int fd = ::memfd_create("docx", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  if (written == size) (void)docx_paragraph_text("/proc/self/fd/" + std::to_string(fd), size_t{1} << 20);
  ::close(fd);
  return 0;
}

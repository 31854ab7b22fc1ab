/*
 * Reads a file in chunks into one string, stopping at the size limit, then checks the whole as
 * UTF-8.
 */
#include "documents/document_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/fs.h"
#include "core/utf8.h"

namespace sokara::documents {

Result<std::string> read_document_text(const std::filesystem::path& path, std::size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err::failed(errno_text(errno));
  auto too_large = [&] {
    return Err::invalid_input(fmt::format("Tệp quá lớn để đọc (tối đa {} MB): {}", max_bytes >> 20, path.string()));
  };
  std::string out;
  struct stat st {};
  // A regular file over the limit is refused before reading; other kinds rely on the check in the
  // loop.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<std::size_t>(st.st_size) > max_bytes) {
      ::close(fd);
      return too_large();
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may change errno.
      const int e = errno;
      ::close(fd);
      return Err::failed(errno_text(e));
    }
    if (n == 0) break;
    // Checked again because the file may have grown since fstat.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
      ::close(fd);
      return too_large();
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked at the end because a character may straddle two chunks.
  if (!is_valid_utf8(out)) return Err::invalid_input("Tệp không phải văn bản UTF-8 hợp lệ");
  return out;
}

}  // namespace sokara::documents

/*
 * Sends one tagged line straight to standard error, built whole first so that it can go out in a
 * single write.
 */
#include "core/log.h"

#include <unistd.h>

#include <string>

namespace sokara {

void log_line(std::string_view tag, std::string_view message) {
  std::string line;
  line.reserve(tag.size() + message.size() + 4);
  line += '[';
  line += tag;
  line += "] ";
  line += message;
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    // An error drops the rest of the line.
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace sokara

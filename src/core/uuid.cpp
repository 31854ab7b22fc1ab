/*
 * Fills 16 bytes from getrandom, overwrites the version and variant bits, then writes them as
 * dashed hex.
 */
#include "core/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

#include "core/fs.h"

namespace sokara {

Result<std::string> random_uuid() {
  unsigned char b[16];
  std::size_t got = 0;
  while (got < sizeof b) {
    // A call may return fewer bytes than asked, so the next resumes at b + got.
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Err::failed("Không đọc được nguồn ngẫu nhiên của hệ thống: " + errno_text(errno));
    got += static_cast<std::size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // Forces the top two bits to 10: 0xFF becomes 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

}  // namespace sokara

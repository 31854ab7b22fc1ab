/*
 * Trims the configured service address and provides hexadecimal and character-reversal helpers,
 * each building a new value from its argument and keeping no state.
 */
#include "core/service_endpoints.h"

#include "core/utf8.h"

namespace sokara {

std::string service_backend_url(const InstallSettings& settings) {
  std::string_view base = settings.service_backend_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high four bits pick the first digit: 0x3A gives "3a".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::vector<std::string> chars_reversed(std::string_view text) {
  auto chars = utf8_chars(text);
  return {chars.rbegin(), chars.rend()};
}

}  // namespace sokara

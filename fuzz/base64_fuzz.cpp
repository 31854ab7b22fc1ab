// Base64 as the key file and the column cipher store it: any bytes survive the round trip, and a text that
// decodes is exactly the encoding of what it decodes to (only canonical text is read).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto back = sokara::base64_decode(sokara::base64_encode(bytes));
  if (!back || *back != bytes) __builtin_trap();
  if (auto decoded = sokara::base64_decode(bytes); decoded && sokara::base64_encode(*decoded) != bytes) {
    __builtin_trap();
  }
  return 0;
}

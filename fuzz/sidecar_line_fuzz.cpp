// What the tax-portal sidecar prints: lines as its reader cuts them, each read as JSON and then as a reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/utf8.h"
#include "tax_portal/sidecar_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sokara;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) continue;
    Json value;
    std::string error;
    if (!parse_json(line, value, &error)) {
      (void)clip_utf8(line);
      continue;
    }
    (void)tax_portal::line_id(value);
    (void)tax_portal::reply_failure(tax_portal::read_reply(value), "không rõ");
  }
  return 0;
}

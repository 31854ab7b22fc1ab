// The event-stream reader of a streamed answer: a body fed in pieces cut anywhere (inside a block, a line or a UTF-8
// character) gives exactly the events of the same body fed at once; every event's name and data are valid UTF-8,
// whatever bytes came; and what stays unread never holds a complete block. The first byte picks the size of the
// pieces.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "assistant/sse_parser.h"
#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using sokara::assistant::SseEvent;
  using sokara::assistant::SseStream;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 17;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  SseStream whole, pieces;
  const std::vector<SseEvent> at_once = whole.feed(body);
  std::vector<SseEvent> in_pieces;
  for (size_t at = 0; at < body.size(); at += piece) {
    for (SseEvent& e : pieces.feed(body.substr(at, piece))) in_pieces.push_back(std::move(e));
    if (pieces.buffer().find("\n\n") != std::string::npos) __builtin_trap();
  }
  if (at_once.size() != in_pieces.size()) __builtin_trap();
  for (size_t i = 0; i < at_once.size(); ++i) {
    if (at_once[i].event != in_pieces[i].event || at_once[i].data != in_pieces[i].data) __builtin_trap();
    if (!sokara::is_valid_utf8(at_once[i].event) || !sokara::is_valid_utf8(at_once[i].data)) __builtin_trap();
  }
  if (whole.buffer() != pieces.buffer()) __builtin_trap();
  return 0;
}

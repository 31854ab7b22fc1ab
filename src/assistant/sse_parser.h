// The event-stream ("text/event-stream") reader of a streamed answer: body chunks of any size, split anywhere (inside
// a block, a line or a UTF-8 character), become the ordered events of the complete blocks received so far. Only the
// fields "event" and "data" are read; everything else is ignored. Never fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sokara::assistant {

struct SseEvent {
  std::string event;  // "message" when the block names none
  std::string data;   // the block's data lines joined by LF, no LF at the end
};

// The reading state of one response: the text not yet consumed and the bytes of a UTF-8 character that the last
// chunk cut short. What is left when the body ends is dropped.
class SseStream {
 public:
  // Appends `chunk` decoded as UTF-8 (the held bytes of the previous chunk in front; a sequence that cannot be valid
  // becomes one U+FFFD; an incomplete one at the very end is held for the next chunk), removes every complete block
  // (text up to two adjacent LF characters, which are removed with it) from the front of the text and returns the
  // events of those blocks in order; a block without a data line gives none.
  std::vector<SseEvent> feed(std::string_view chunk);

  // The text received but not yet consumed (at most the beginning of one block).
  const std::string& buffer() const { return buffer_; }

 private:
  std::string buffer_;
  std::string pending_;  // at most three bytes
  // Bytes at the front of buffer_ already known to hold no two adjacent LF characters.
  std::size_t searched_ = 0;
};

}  // namespace sokara::assistant

#include "assistant/sse_parser.h"

#include <algorithm>
#include <cstdint>

#include "core/utf8.h"

namespace sokara::assistant {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The range the second byte of a sequence must lie in, by its lead byte, and the sequence's length; length 0 for a
// byte that starts no sequence.
struct Lead {
  int length;
  uint8_t second_low;
  uint8_t second_high;
};

Lead lead_of(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Appends `in` to `out` as UTF-8 text: valid runs copied as they are, each maximal ill-formed part as one U+FFFD.
// A valid but incomplete sequence at the very end goes to `tail` instead.
void append_lossy(std::string& out, std::string_view in, std::string& tail) {
  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  const size_t n = in.size();
  size_t run = 0;  // start of the valid run not yet copied
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Lead lead = lead_of(p[i]);
    size_t k = 1;  // bytes of the sequence that are fine so far
    bool ill = lead.length == 0;
    if (!ill) {
      for (; k < static_cast<size_t>(lead.length) && i + k < n; ++k) {
        const uint8_t b = p[i + k];
        const bool fits = k == 1 ? (b >= lead.second_low && b <= lead.second_high) : (b >= 0x80 && b <= 0xBF);
        if (!fits) {
          ill = true;
          break;
        }
      }
      if (!ill && k < static_cast<size_t>(lead.length)) {  // cut by the end of the chunk
        out.append(in.data() + run, i - run);
        tail.assign(in.data() + i, n - i);
        return;
      }
    }
    if (ill) {
      out.append(in.data() + run, i - run);
      out.append(kReplacement);
      i += k;
      run = i;
    } else {
      i += k;
    }
  }
  out.append(in.data() + run, n - run);
}

void parse_block(std::string_view block, std::vector<SseEvent>& events) {
  std::string name = "message";
  std::string data;
  bool has_data = false;
  size_t pos = 0;
  for (;;) {
    const size_t lf = block.find('\n', pos);
    std::string_view line = block.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("event:")) {
      name = std::string(trim_unicode_space(line.substr(6)));
    } else if (line.starts_with("data:")) {
      std::string_view value = line.substr(5);
      value.remove_prefix(unicode_space_length(value));
      if (has_data) data += '\n';
      data.append(value);
      has_data = true;
    }
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  if (has_data) events.push_back(SseEvent{std::move(name), std::move(data)});
}

// Takes the complete blocks off the front of `buffer`; the first `searched` bytes are known to hold no blank line.
std::vector<SseEvent> take_blocks(std::string& buffer, size_t& searched) {
  std::vector<SseEvent> events;
  const std::string_view text(buffer);
  size_t start = 0;
  // A LF that ended the searched part may pair with the first new byte.
  size_t from = searched > 0 ? searched - 1 : 0;
  for (;;) {
    const size_t at = text.find("\n\n", std::max(from, start));
    if (at == std::string_view::npos) break;
    parse_block(text.substr(start, at - start), events);
    start = at + 2;
  }
  buffer.erase(0, start);
  searched = buffer.size();
  return events;
}

}  // namespace

std::vector<SseEvent> SseStream::feed(std::string_view chunk) {
  std::string tail;
  if (pending_.empty()) {
    append_lossy(buffer_, chunk, tail);
  } else {
    std::string joined = pending_;
    joined.append(chunk);
    append_lossy(buffer_, joined, tail);
  }
  pending_ = std::move(tail);
  return take_blocks(buffer_, searched_);
}

}  // namespace sokara::assistant

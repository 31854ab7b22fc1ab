#include "core/utf8.h"

#include "core/byte_words.h"

namespace sokara {

Utf8Char utf8_decode_at(std::string_view text, std::size_t pos) {
  constexpr Utf8Char kInvalid{U'\uFFFD', 1, false};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length;
  char32_t value;
  char32_t min_value;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, min_value = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, min_value = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, min_value = 0x10000;
  } else {
    return kInvalid;
  }
  if (text.size() - pos < length) return kInvalid;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return kInvalid;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min_value || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kInvalid;
  return {value, length, true};
}

std::vector<std::string_view> utf8_chars(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8_decode_at(text, pos).length;
    out.push_back(text.substr(pos, length));
    pos += length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.size() - pos >= 8) {  // eight ASCII bytes at once, read as one word
      if (byte_words::all_ascii(byte_words::load(text.data() + pos))) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {  // ASCII, the bulk of most texts: no decoding needed
      ++pos;
      continue;
    }
    const Utf8Char c = utf8_decode_at(text, pos);
    if (!c.valid) return false;
    pos += c.length;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    out.append(c.valid ? text.substr(pos, c.length) : std::string_view("\xEF\xBF\xBD"));
    pos += c.length;
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t unicode_space_length(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size()) {
    const Utf8Char c = utf8_decode_at(text, end);
    if (!c.valid || !is_unicode_space(c.value)) break;
    end += c.length;
  }
  return end - pos;
}

std::string_view trim_unicode_space(std::string_view text) {
  text.remove_prefix(unicode_space_length(text));
  // An ASCII byte is always a character of its own, so trailing ASCII is judged from the end without decoding; only
  // a text that ends in other bytes needs the walk below.
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80) {
    if (!is_unicode_space(static_cast<unsigned char>(text.back()))) return text;
    text.remove_suffix(1);
  }
  // Walk forward to find where the trailing white space begins; UTF-8 cannot be decoded backwards safely when it
  // may hold invalid bytes.
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    pos += c.length;
    if (!c.valid || !is_unicode_space(c.value)) keep = pos;
  }
  return text.substr(0, keep);
}

std::string_view utf8_first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) pos += utf8_decode_at(text, pos).length;
  return text.substr(0, pos);
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // `max_bytes` splits a character only when a valid sequence starts in the three bytes before it and runs past
  // it; an invalid byte is a character of its own, and no valid sequence starts inside another.
  std::size_t cut = max_bytes;
  for (std::size_t back = 1; back <= 3 && back <= max_bytes; ++back) {
    const std::size_t start = max_bytes - back;
    const Utf8Char c = utf8_decode_at(text, start);
    if (c.valid && c.length > back) {
      cut = start;
      break;
    }
  }
  return text.substr(0, cut);
}

std::string clip_utf8(std::string_view text, std::size_t max_bytes) {
  constexpr std::string_view kEllipsis = "…";
  if (text.size() <= max_bytes) return std::string(text);
  if (max_bytes < kEllipsis.size()) return std::string(utf8_prefix(text, max_bytes));
  std::string out(utf8_prefix(text, max_bytes - kEllipsis.size()));
  out += kEllipsis;
  return out;
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t space = unicode_space_length(text, pos);
    if (space == 0) {
      pos += utf8_decode_at(text, pos).length;
      continue;
    }
    if (pos > start) words.push_back(text.substr(start, pos - start));
    pos += space;
    start = pos;
  }
  if (pos > start) words.push_back(text.substr(start, pos - start));
  return words;
}

}  // namespace sokara

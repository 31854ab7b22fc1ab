/*
 * Rewrites text one decoded character at a time, either dropping white space or putting an
 * underscore for each character that a caller's test refuses.
 */
#include "books/tax_code.h"

#include "core/utf8.h"

namespace sokara::books {

namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// `text` with each character that `keep` refuses replaced by one "_"; undecodable bytes count as one character each.
template <class Keep>
std::string replace_characters(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    if (c.valid && keep(c.value)) {
      // The cast loses nothing only because both tests accept ASCII alone; a test that let a wider
      // character through would have it cut to one byte here.
      out += static_cast<char>(c.value);
    } else {
      out += '_';
    }
    pos += c.length;
  }
  return out;
}

}  // namespace

std::string chuan_hoa_mst(std::string_view mst) {
  std::string out;
  out.reserve(mst.size());
  for (std::size_t pos = 0; pos < mst.size();) {
    const Utf8Char c = utf8_decode_at(mst, pos);
    // Undecodable bytes are copied unchanged.
    if (!c.valid || !is_unicode_space(c.value)) out.append(mst.substr(pos, c.length));
    pos += c.length;
  }
  return out;
}

std::string ten_file_an_toan(std::string_view text) {
  return replace_characters(text, [](char32_t c) { return is_ascii_alnum(c) || c == U'-' || c == U'_'; });
}

// Different texts can share a result: "01-2" and "01_2" both give "01_2".
std::string ten_file_mst(std::string_view mst) { return replace_characters(mst, is_ascii_alnum); }

}  // namespace sokara::books

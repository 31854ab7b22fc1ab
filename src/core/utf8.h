// UTF-8 text walked as whole characters (Unicode scalar values), and Unicode white space.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sokara {

// One character read from UTF-8 text: its scalar value and its length in bytes. A byte that starts no valid
// sequence (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short) is read alone as U+FFFD.
struct Utf8Char {
  char32_t value;
  std::size_t length;
  bool valid;
};

// Reads the character that starts at byte `pos` of `text` (pos < text.size()).
Utf8Char utf8_decode_at(std::string_view text, std::size_t pos);

// The text cut into its characters, in order, each a whole byte sequence of `text`.
std::vector<std::string_view> utf8_chars(std::string_view text);

// Appends the UTF-8 bytes of the scalar value `c` (up to U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t c);

// True when every byte of `text` belongs to a valid UTF-8 sequence.
bool is_valid_utf8(std::string_view text);

// `text` with each byte that starts no valid sequence replaced by U+FFFD (as a text decoder shows it); valid text
// comes back unchanged.
std::string replace_invalid_utf8(std::string_view text);

// The Unicode White_Space property: tabs, line ends, spaces, NEL, no-break and the typographic spaces, U+3000.
bool is_unicode_space(char32_t c);

// The bytes of `text` from `pos` on that are Unicode white space, counted up to the first other character.
std::size_t unicode_space_length(std::string_view text, std::size_t pos = 0);

// `text` without Unicode white space at either end; inner white space stays.
std::string_view trim_unicode_space(std::string_view text);

// How much of an outside text (an error body, a parser's account) is relayed to the user.
inline constexpr std::size_t kRelayedTextBytes = 2048;

// The longest start of `text` of at most `max_bytes` bytes that ends on a whole character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The first `count` characters of `text` (each a whole sequence, an invalid byte counting as one), or all of it.
std::string_view utf8_first_chars(std::string_view text, std::size_t count);

// `text` itself when it has at most `max_bytes` bytes; otherwise its start cut on a whole character and followed
// by "…", at most `max_bytes` bytes in all (without the mark when `max_bytes` has no room for it).
std::string clip_utf8(std::string_view text, std::size_t max_bytes = kRelayedTextBytes);

// The words of `text`: its pieces between runs of Unicode white space, in order, none of them empty.
std::vector<std::string_view> split_unicode_space(std::string_view text);

}  // namespace sokara

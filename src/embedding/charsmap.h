// The character normaliser that a SentencePiece model carries compiled into its `precompiled_charsmap`: a
// double-array trie over UTF-8 byte sequences whose values point into a block of replacement texts. It rewrites
// text exactly as SentencePiece's own normaliser does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace sokara::embedding {

class PrecompiledCharsmap {
 public:
  // Reads the decoded charsmap: a little-endian 32-bit length of the trie in bytes, the trie's 32-bit units, then
  // the replacement texts, each ended by a zero byte. A blob that does not have that shape is refused.
  static Result<PrecompiledCharsmap> from_bytes(std::string_view blob);

  // Appends the normalised form of `text` to `out`: at each position the longest sequence the trie knows is
  // replaced by its text; elsewhere one character is copied, and a byte that starts no valid UTF-8 sequence
  // becomes U+FFFD.
  void normalize(std::string_view text, std::string& out) const;

 private:
  // The replacement for the longest known sequence at the start of `text`, and that sequence's length in bytes
  // (0 when none is known).
  std::string_view longest_rule(std::string_view text, std::size_t& length) const;

  std::vector<uint32_t> units_;
  std::string replacements_;
};

}  // namespace sokara::embedding

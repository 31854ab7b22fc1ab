// The embedding model's tokenizer and the parts a downloaded tokenizer.json brings. The first byte picks what the
// rest is:
//   0 — a text for the build's tiny tokenizer: any text gives ids of the vocabulary, and a cut one is the whole
//       one's start with its end mark;
//   1 — a normaliser pattern, then a text: the pattern compiles or is refused in words, and replacing in the text
//       ends within its backtracking bound;
//   2 — edits of the tiny tokenizer's character map, then a text: whatever the edits, the map is read or refused,
//       and normalising reads nothing outside it. Each edit is four bytes, a little-endian 24-bit offset and the
//       byte put there; one to three bytes left over cut the map at that little-endian length.
// For 1 and 2 the next two bytes (little-endian) are the length of the part before the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.h"
#include "core/fs.h"
#include "core/json.h"
#include "embedding/charsmap.h"
#include "embedding/pattern.h"
#include "embedding/tokenizer.h"

namespace {

using sokara::Json;
using sokara::embedding::Tokenizer;

const Json& tiny_doc() {
  static const Json doc = [] {
    Json d;
    auto text = sokara::read_file(std::string(SOKARA_TINY_MODEL_DIR) + "/tokenizer.json");
    if (!text || !sokara::parse_json(*text, d)) __builtin_trap();
    return d;
  }();
  return doc;
}

const Tokenizer& tiny() {
  static const Tokenizer tokenizer = [] {
    auto t = Tokenizer::from_json(sokara::write_json(tiny_doc()));
    if (!t) __builtin_trap();
    return *t;
  }();
  return tokenizer;
}

void check_ids(const Tokenizer& tokenizer, const std::vector<int32_t>& ids, size_t max_tokens) {
  if (ids.size() > max_tokens) __builtin_trap();
  for (int32_t id : ids) {
    if (id < 0 || id >= tokenizer.vocabulary_size()) __builtin_trap();
  }
}

// The tiny tokenizer never refuses a text, and a cut one is the whole one's start with its end mark.
void text_on_tiny(std::string_view text) {
  const Tokenizer& t = tiny();
  auto whole = t.encode(text, SIZE_MAX);
  if (!whole || whole->size() < 2) __builtin_trap();
  check_ids(t, *whole, SIZE_MAX);
  const size_t max = 2 + text.size() % 9;
  auto cut = t.encode(text, max);
  if (!cut) __builtin_trap();
  check_ids(t, *cut, max);
  if (cut->size() != std::min(whole->size(), max) || cut->back() != whole->back()) __builtin_trap();
  for (size_t i = 0; i + 1 < cut->size(); ++i) {
    if ((*cut)[i] != (*whole)[i]) __builtin_trap();
  }
}

const std::string& tiny_charsmap() {
  static const std::string blob = [] {
    auto decoded =
        sokara::base64_decode(tiny_doc()["normalizer"]["normalizers"][0]["precompiled_charsmap"].get<std::string>());
    if (!decoded) __builtin_trap();
    return *decoded;
  }();
  return blob;
}

void pattern_on_text(const std::string& pattern, std::string_view text) {
  auto compiled = sokara::embedding::Pattern::compile(pattern);
  if (!compiled) {
    if (compiled.error().empty()) __builtin_trap();
    return;
  }
  std::string out;
  if (auto replaced = compiled->replace_all(text, " ", out); !replaced && replaced.error().empty()) __builtin_trap();
}

void charsmap_on_text(std::string_view edits, std::string_view text) {
  std::string blob = tiny_charsmap();
  size_t at = 0;
  for (; at + 4 <= edits.size(); at += 4) {
    const auto* e = reinterpret_cast<const unsigned char*>(edits.data() + at);
    const size_t offset = size_t{e[0]} | size_t{e[1]} << 8 | size_t{e[2]} << 16;
    blob[offset % blob.size()] = static_cast<char>(e[3]);
  }
  if (at < edits.size()) {
    size_t cut = 0;
    for (size_t i = edits.size(); i-- > at;) cut = cut << 8 | static_cast<unsigned char>(edits[i]);
    blob.resize(std::min(cut, blob.size()));
  }
  auto map = sokara::embedding::PrecompiledCharsmap::from_bytes(blob);
  if (!map) {
    if (map.error().empty()) __builtin_trap();
    return;
  }
  std::string out;
  map->normalize(text, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int mode = data[0] % 3;
  if (mode == 0) {
    text_on_tiny(rest);
    return 0;
  }
  if (rest.size() < 2) return 0;
  const size_t length =
      std::min<size_t>(static_cast<uint8_t>(rest[0]) | static_cast<uint8_t>(rest[1]) << 8, rest.size() - 2);
  const std::string part(rest.substr(2, length));
  const std::string_view text = rest.substr(2 + length);
  if (mode == 1) {
    pattern_on_text(part, text);
  } else {
    charsmap_on_text(part, text);
  }
  return 0;
}

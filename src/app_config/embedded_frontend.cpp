/*
 * Finds files and page policies in the generated tables by binary search and decompresses a file
 * on each lookup. The tables are only read, and each call owns its decoder and its output, so
 * calls on several threads need no lock.
 */
#include "app_config/embedded_frontend.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace sokara::app_config {

namespace {

constexpr size_t kChunk = 4096;

// `sorted` must be in byte order of path, or the binary search misses entries that exist. The
// result points into the table itself and is null when the path is absent.
template <class T>
const T* find_by_path(std::span<const T> sorted, std::string_view path) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), path,
                             [](const T& entry, std::string_view p) { return entry.path < p; });
  return it != sorted.end() && it->path == path ? &*it : nullptr;
}

// Decodes one complete stream in 4 KiB steps; trailing bytes after the stream's end make it invalid.
std::optional<std::string> brotli_decode(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  auto next_in = reinterpret_cast<const uint8_t*>(stream.data());
  size_t remaining = stream.size();
  uint8_t buffer[kChunk];
  for (;;) {
    // The decoder may stop inside a slice when its output buffer is full. What counts is therefore
    // how far next_in moved, and unread bytes are offered again in the next round.
    size_t available_in = std::min(remaining, kChunk);
    const uint8_t* chunk_start = next_in;
    size_t available_out = kChunk;
    uint8_t* next_out = buffer;
    auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    remaining -= static_cast<size_t>(next_in - chunk_start);
    // Output is kept before the result is examined, because the call that ends the stream can
    // deliver bytes too.
    out.append(reinterpret_cast<const char*>(buffer), kChunk - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (remaining != 0) return std::nullopt;
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // A truncated stream ends here; without this test the loop would call the decoder forever with
    // no input. When only more output room is needed, the loop goes round with the buffer emptied.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && remaining == 0) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> lookup_asset(const EmbeddedFrontend& frontend, std::string_view key) {
  const AssetEntry* entry = find_by_path(frontend.assets, key);
  if (!entry) return std::nullopt;
  return brotli_decode(entry->data);
}

std::vector<CspSource> page_csp_sources(const EmbeddedFrontend& frontend, std::string_view html_key) {
  // The copied sources still view the table's text, so they must not outlive it.
  std::vector<CspSource> sources(frontend.global_sources.begin(), frontend.global_sources.end());
  if (const PageCsp* page = find_by_path(frontend.pages, html_key)) {
    sources.insert(sources.end(), page->sources.begin(), page->sources.end());
  }
  return sources;
}

}  // namespace sokara::app_config

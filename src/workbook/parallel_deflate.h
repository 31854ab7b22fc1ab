// Deflates one stream on several threads at once: the input is cut into pieces that are compressed side by side and
// joined, in order, into one raw deflate stream that any reader inflates as it would a stream made in one go.
//
// Each piece is deflated with the last 32 KiB of the piece before it as its dictionary and ends on a byte boundary
// (an empty stored block, as zlib's sync flush), the last one with the final block, so the output is an ordinary
// deflate stream, a little larger than a one-thread stream. At the workbook's level (kWorkbookPartLevel) the pieces
// go through the workbook's own encoder (raw_deflate.h), several times faster than zlib for a few percent more bytes;
// any other level is zlib's own. The CRC is zlib's. At most two pieces per thread are held at once; a stream no
// longer than one piece is compressed on the calling thread, without starting any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace sokara::workbook {

struct DeflateSettings {
  int level = 6;  // zlib's levels 0 to 9, or -1 for zlib's default; kWorkbookPartLevel: the workbook's encoder
  std::size_t piece_bytes = std::size_t{1} << 20;
  unsigned threads = 0;  // 0: one per processor, at most kMaxDeflateThreads
  // false: the stream ends with a sync flush instead of the final block, so that more deflate blocks (compressed
  // without reaching back into this stream) can follow it in the same entry.
  bool final_block = true;
};
inline constexpr unsigned kMaxDeflateThreads = 8;

class ParallelDeflate {
 public:
  // Takes the compressed bytes in stream order, on the thread that calls write() or finish(); false stops the
  // stream.
  using Sink = std::function<bool(std::string_view compressed)>;

  ParallelDeflate(DeflateSettings settings, Sink sink);
  ~ParallelDeflate();  // waits for the pieces under way; a stream not finished is dropped
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // Adds input. False when the sink refused, zlib failed or memory ran out; the stream then takes nothing more.
  bool write(const void* data, std::size_t size);
  // Ends the stream: compresses what is left and hands the sink everything still held. False as write().
  bool finish();

  // CRC-32 and length of the input whose compressed bytes went to the sink: all of it once finish() succeeded.
  std::uint32_t crc() const;
  std::uint64_t input_bytes() const;
  // How many threads the stream has started (0 while everything was compressed on the caller's thread).
  unsigned threads_started() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sokara::workbook

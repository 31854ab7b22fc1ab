// A raw deflate encoder (RFC 1951) made for the workbook's XML, several times faster than zlib's fastest levels for
// output a little larger: greedy matching through a hash table of 5-byte sequences, and blocks of dynamic Huffman
// codes (fixed codes or stored bytes where those come out smaller).
//
// Each call compresses one piece of a stream whose back-references may reach into the up to 32 KiB of the stream just
// before it (the dictionary, as zlib's deflateSetDictionary), and ends on a byte boundary: with the final block, or
// with an empty stored block as zlib's sync flush does, so that the next piece's blocks can follow it. zlib's inflate
// reads the pieces joined as one stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sokara::workbook {

class RawDeflater {
 public:
  RawDeflater();
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;

  // The deflate blocks of `input`, which may refer back into `dictionary` (only its last 32 KiB are reached), ending
  // on a byte boundary: with the final block when `final`, otherwise with an empty stored block. The bytes stay valid
  // until the next call. Throws std::bad_alloc when memory runs out.
  std::string_view compress(std::string_view dictionary, std::string_view input, bool final);

 private:
  void compress_span(std::size_t from, std::size_t to, bool final);
  void write_block(std::size_t from, std::size_t to, bool last);
  std::uint8_t* reserve(std::size_t bytes);  // room for `bytes` more at the end of the output

  std::vector<std::uint8_t> window_;    // the dictionary's tail, then the input, then zeros read past its end
  std::vector<std::uint32_t> head_;     // by hash of 5 bytes: the latest position (base_ + index) that begins with them
  std::size_t base_ = 0;                // where the window's positions are counted from in head_
  std::vector<std::uint32_t> symbols_;  // the block's literals and matches as the parse chose them
  std::size_t symbol_count_ = 0;
  std::vector<std::uint32_t> litlen_freq_, dist_freq_;  // of the block's symbols
  std::vector<std::uint8_t> out_;
  std::size_t out_size_ = 0;
  std::uint64_t bits_ = 0;  // output bits not yet in out_, the first in the lowest bit
  unsigned bit_count_ = 0;
};

}  // namespace sokara::workbook

// The workbook's deflate encoder: any bytes, after any dictionary and cut into pieces of any size (each compressed
// with the stream before it as its dictionary), inflate with zlib to exactly themselves. The first three bytes
// choose the piece size and how much of the rest is the dictionary.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/raw_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::size_t piece = 1 + (data[0] | static_cast<std::size_t>(data[1]) << 8);
  const std::string_view all(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t dictionary_size = std::min(all.size(), static_cast<std::size_t>(data[2]) * 160);
  const std::string_view input = all.substr(dictionary_size);

  sokara::workbook::RawDeflater deflater;
  std::string compressed;
  std::size_t at = 0;
  do {
    const std::size_t take = std::min(piece, input.size() - at);
    const std::size_t start = dictionary_size + at;
    compressed += deflater.compress(all.substr(0, start), input.substr(at, take), at + take == input.size());
    at += take;
  } while (at < input.size());

  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) __builtin_trap();
  if (dictionary_size > 0) {
    const std::string_view reach = all.substr(dictionary_size - std::min<std::size_t>(dictionary_size, 32768),
                                              std::min<std::size_t>(dictionary_size, 32768));
    if (inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(reach.data()), static_cast<uInt>(reach.size())) !=
        Z_OK) {
      __builtin_trap();
    }
  }
  std::string out(input.size() + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const bool same = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == input.size() &&
                    std::string_view(out.data(), input.size()) == input;
  inflateEnd(&z);
  if (!same) __builtin_trap();
  return 0;
}

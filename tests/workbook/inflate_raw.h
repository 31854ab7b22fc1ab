// zlib's inflate of a raw deflate stream, the independent reader the workbook's deflate tests check against.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <string_view>

namespace sokara::workbook {

// Inflates a raw stream with zlib, `dictionary` set first; the stream must end with its final block and nothing
// may follow it.
inline std::string inflate_raw(std::string_view compressed, std::string_view dictionary, std::size_t expected_size) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  if (!dictionary.empty()) {
    EXPECT_EQ(inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                   static_cast<uInt>(dictionary.size())),
              Z_OK);
  }
  std::string out(expected_size + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END) << (z.msg ? z.msg : "the stream must end with its final block");
  EXPECT_EQ(z.avail_in, 0u) << "nothing may follow the final block";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

}  // namespace sokara::workbook

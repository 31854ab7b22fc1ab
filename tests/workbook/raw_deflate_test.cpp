// The workbook's own deflate encoder, checked against zlib's inflate: every shape of input, cut into pieces of any
// size and each piece compressed with the stream before it as its dictionary, inflates in one pass to exactly what
// went in; back-references reach 32 KiB and no further; bytes that do not compress are stored; sheet-like XML comes
// out no more than 1.3 times zlib's level 2. Other levels stay with zlib.
#include "workbook/raw_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "workbook/inflate_raw.h"
#include "workbook/parallel_deflate.h"
#include "workbook/zip_parts.h"

namespace sokara::workbook {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kWindow = 32 * kKiB;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// Rows as the template workbook writes them: Vietnamese names and goods, codes, dates and amounts.
std::string sheet_rows(std::size_t size) {
  static const char* const kNames[] = {"Công ty TNHH Thương mại Hoàng Long", "Cửa hàng Điện máy Nguyễn Kim Ngân",
                                       "Hộ kinh doanh Trần Thị Thủy", "Công ty Cổ phần Xây dựng Đông Á"};
  static const char* const kGoods[] = {"Xi măng PCB40 bao 50kg", "Thép cuộn phi 6", "Dịch vụ vận chuyển hàng hóa",
                                       "Gạch ốp lát 60x60 loại A1"};
  std::mt19937 random(11);
  std::string out = "<sheetData>";
  for (int r = 2; out.size() < size; ++r) {
    const std::string row = std::to_string(r);
    out += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"inlineStr\"><is><t>1C24TAA</t></is></c><c r=\"B" + row +
           "\"><v>" + std::to_string(1000 + random() % 90000) + "</v></c><c r=\"C" + row + "\" s=\"5\"><v>" +
           std::to_string(45292 + random() % 90) + "</v></c><c r=\"D" + row + "\" t=\"inlineStr\"><is><t>" +
           kNames[random() % 4] + "</t></is></c><c r=\"E" + row + "\" t=\"inlineStr\"><is><t>0" +
           std::to_string(100000000 + random() % 900000000) + "</t></is></c><c r=\"F" + row +
           "\" t=\"inlineStr\"><is><t>" + kGoods[random() % 4] + "</t></is></c><c r=\"G" + row + "\" s=\"7\"><v>" +
           std::to_string(random() % 500000000) + "</v></c><c r=\"H" + row + "\" s=\"7\"><v>" +
           std::to_string(random() % 50000000) + "</v></c></row>";
  }
  out.resize(size);
  return out;
}

// Letters whose counts grow as the Fibonacci numbers, shuffled: an optimal code for them is deeper than deflate's 15
// bits, so the lengths must be limited.
std::string skewed_letters() {
  std::string out;
  std::uint32_t a = 1, b = 1;
  for (int letter = 0; letter < 26; ++letter) {
    out.append(a, static_cast<char>('A' + letter));
    const std::uint32_t next = a + b;
    a = b;
    b = next;
  }
  std::shuffle(out.begin(), out.end(), std::mt19937(5));
  return out;
}

// `input` compressed in pieces of `piece` bytes, each with the up to 32 KiB before it (the dictionary's tail first)
// as its own dictionary, and joined.
std::string compress_in_pieces(std::string_view dictionary, std::string_view input, std::size_t piece) {
  RawDeflater deflater;
  const std::string all = std::string(dictionary) + std::string(input);
  std::string out;
  std::size_t at = 0;
  do {
    const std::size_t take = std::min(piece, input.size() - at);
    const std::size_t start = dictionary.size() + at;
    const std::size_t reach = std::min(start, kWindow + 100);  // more than the window: the encoder keeps 32 KiB
    out += deflater.compress(std::string_view(all).substr(start - reach, reach), input.substr(at, take),
                             at + take == input.size());
    at += take;
  } while (at < input.size());
  return out;
}

std::string zlib_level_2(std::string_view input) {
  uLongf size = compressBound(static_cast<uLong>(input.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(input.data()),
                      static_cast<uLong>(input.size()), 2),
            Z_OK);
  out.resize(size);
  return out;
}

// `input` through a ParallelDeflate of `level` on the calling thread, as one stream.
std::string deflated_on_one_thread(int level, std::string_view input) {
  std::string out;
  ParallelDeflate stream({.level = level, .threads = 1}, [&](std::string_view bytes) {
    out += bytes;
    return true;
  });
  EXPECT_TRUE(stream.write(input.data(), input.size()));
  EXPECT_TRUE(stream.finish());
  return out;
}

struct Case {
  std::string name;
  std::function<std::string()> dictionary;
  std::function<std::string()> input;
  std::vector<std::size_t> pieces;  // piece sizes to try, each over the whole input
  // The most the compressed stream may take, given the input's size, when the shape bounds it: checked on the first
  // piece size.
  std::function<bool(std::size_t compressed, std::size_t input)> size_ok = nullptr;
};

const std::size_t kOnePiece = std::size_t{1} << 30;

class RawDeflateRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RawDeflateRoundTrip, InflatesToTheInput) {
  const Case& c = GetParam();
  const std::string dictionary = c.dictionary ? c.dictionary() : std::string();
  const std::string input = c.input();
  for (std::size_t piece : c.pieces) {
    const std::string compressed = compress_in_pieces(dictionary, input, piece);
    const std::string_view reach =
        std::string_view(dictionary).substr(dictionary.size() - std::min(dictionary.size(), kWindow));
    EXPECT_EQ(inflate_raw(compressed, reach, input.size()), input) << "pieces of " << piece;
    if (c.size_ok && piece == c.pieces.front()) {
      EXPECT_TRUE(c.size_ok(compressed.size(), input.size()))
          << compressed.size() << " bytes for " << input.size() << ", pieces of " << piece;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RawDeflateRoundTrip,
    ::testing::Values(
        Case{"Empty", nullptr, [] { return std::string(); }, {kOnePiece}},
        Case{"OneByte", nullptr, [] { return std::string("x"); }, {kOnePiece}},
        Case{"ThreeBytesShorterThanAMatch", nullptr, [] { return std::string("aaa"); }, {kOnePiece, 1}},
        Case{"RunLongerThan258",
             nullptr,
             [] { return std::string(100000, 'a'); },
             {kOnePiece, 259, 7},
             [](std::size_t compressed, std::size_t) { return compressed < 1000; }},
        // The input repeats the dictionary's first bytes, exactly 32 KiB back: reached, and the output is small.
        Case{"MatchAtDistance32768IntoTheDictionary",
             [] { return random_bytes(kWindow, 1); },
             [] { return random_bytes(kWindow, 1).substr(0, 8 * kKiB); },
             {kOnePiece},
             [](std::size_t compressed, std::size_t) { return compressed < 200; }},
        // Bytes 32 KiB + 1 back are out of reach: they must be written again (stored), never referred to.
        Case{"TooFarForTheWindow",
             [] { return random_bytes(kWindow + 1, 2); },
             [] { return random_bytes(kWindow + 1, 2).substr(0, 8 * kKiB); },
             {kOnePiece}},
        // The second copy of a block begins where the second piece does, 32 KiB after the first.
        Case{"MatchAtDistance32768AcrossAPieceBoundary",
             nullptr,
             [] {
               const std::string block = random_bytes(kWindow, 3);
               return random_bytes(kWindow, 4) + block + block;
             },
             {64 * kKiB, 96 * kKiB},
             [](std::size_t compressed, std::size_t input) {
               return compressed < input * 2 / 3 + 400;  // the last third is references
             }},
        Case{"RandomBytesAreStored",
             nullptr,
             [] { return random_bytes(300 * kKiB, 5); },
             {kOnePiece, 256 * kKiB},
             [](std::size_t compressed, std::size_t input) { return compressed <= input + input / 1000 + 16; }},
        Case{"VietnameseXmlRows",
             nullptr,
             [] { return sheet_rows(2 * kKiB * kKiB); },
             {kOnePiece, 256 * kKiB},
             [](std::size_t compressed, std::size_t input) {
               return compressed * 10 <= zlib_level_2(sheet_rows(input)).size() * 13;
             }},
        Case{"VietnameseXmlAfterADictionary",
             [] { return sheet_rows(40 * kKiB); },
             [] { return sheet_rows(300 * kKiB).substr(40 * kKiB); },
             {kOnePiece, 50 * kKiB}},
        // Pieces of odd sizes, smaller than the window and than one match, cut matches everywhere.
        Case{"PieceSizesThatCutAMatch", nullptr, [] { return sheet_rows(200 * kKiB); }, {1, 3, 257, 4097, 33000}},
        Case{"ManyPieces",
             nullptr,
             [] { return sheet_rows(3 * kKiB * kKiB) + random_bytes(100 * kKiB, 6); },
             {64 * kKiB, 256 * kKiB}},
        // More symbols than one block holds, of short matches: several blocks in one piece.
        Case{"TwoLettersInManyBlocks",
             nullptr,
             [] {
               std::mt19937 random(8);
               std::string out(1 << 20, 'a');
               for (char& c : out) c = "ab"[random() % 2];
               return out;
             },
             {kOnePiece}},
        Case{"SkewedLettersNeedLimitedCodes", nullptr, [] { return skewed_letters(); }, {kOnePiece, 64 * kKiB}},
        Case{"RandomBytesBetweenRows",
             nullptr,
             [] {
               std::string out;
               for (unsigned i = 0; i < 40; ++i) out += sheet_rows(5000 + i * 17) + random_bytes(3000 + i, i);
               return out;
             },
             {kOnePiece, 40000}}),
    [](const auto& info) { return testing::case_name(info.param.name); });

// A piece that does not end the stream ends as zlib's sync flush does, on an empty stored block, so that the next
// piece's blocks can follow; inflate then has every byte of it without seeing an end.
TEST(RawDeflate, APieceThatDoesNotEndTheStreamEndsOnAnEmptyStoredBlock) {
  for (const std::string& input : {std::string(), std::string("x"), sheet_rows(100 * kKiB)}) {
    RawDeflater deflater;
    const std::string compressed(deflater.compress({}, input, false));
    ASSERT_GE(compressed.size(), 4u);
    EXPECT_EQ(compressed.substr(compressed.size() - 4), std::string("\x00\x00\xff\xff", 4));
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    std::string out(input.size() + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK);
    EXPECT_EQ(z.avail_in, 0u);
    out.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(out, input);
  }
}

// Only the workbook's level goes to the workbook's encoder: any other level a caller names is zlib's own, byte for
// byte.
TEST(RawDeflate, OtherLevelsStayWithZlib) {
  const std::string input = sheet_rows(50 * kKiB);
  for (int level : {1, 6, 9}) {
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string zlib(deflateBound(&z, input.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(zlib.data());
    z.avail_out = static_cast<uInt>(zlib.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    zlib.resize(z.total_out);
    deflateEnd(&z);
    EXPECT_EQ(deflated_on_one_thread(level, input), zlib) << "level " << level;
  }
  EXPECT_EQ(deflated_on_one_thread(kWorkbookPartLevel, input), std::string(RawDeflater().compress({}, input, true)));
}

}  // namespace
}  // namespace sokara::workbook

// Streams deflated in pieces on several threads inflate, with zlib's ordinary one-pass inflate, to exactly what went
// in, whatever the sizes of the writes and the pieces; CRC and length are those of the input, and a sink that refuses
// stops the stream.
#include "workbook/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "workbook/inflate_raw.h"

namespace sokara::workbook {
namespace {

// Text like a sheet's XML, with runs of random bytes, and blocks that repeat text from much further back than a
// deflate window reaches.
std::string sample(std::size_t size) {
  std::mt19937 random(7);
  std::string out;
  while (out.size() < size) {
    const auto row = std::to_string(out.size() / 97);
    out += "<row r=\"" + row + "\"><c r=\"A" + row + "\" s=\"6\" t=\"inlineStr\"><is><t>Hàng hóa " + row +
           "</t></is></c><c r=\"B" + row + "\"><v>" + std::to_string(random() % 1000000) + "</v></c></row>";
    if (random() % 13 == 0) {
      for (int i = 0; i < 300; ++i) out += static_cast<char>(random());
    }
    if (random() % 29 == 0 && out.size() > 70000) out += out.substr(out.size() - 70000, 2000);
  }
  out.resize(size);
  return out;
}

struct Case {
  std::string name;
  std::size_t size;
  std::size_t piece_bytes;
  unsigned threads;
  std::size_t write_bytes;  // the size of each write
  bool expect_threads;
};

class ParallelDeflateRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(ParallelDeflateRoundTrip, InflatesToTheInputWithItsCrcAndLength) {
  const Case& c = GetParam();
  const std::string input = sample(c.size);
  std::string compressed;
  ParallelDeflate deflate({.level = 2, .piece_bytes = c.piece_bytes, .threads = c.threads},
                          [&](std::string_view bytes) {
                            compressed += bytes;
                            return true;
                          });
  for (std::size_t at = 0; at < input.size(); at += c.write_bytes) {
    ASSERT_TRUE(deflate.write(input.data() + at, std::min(c.write_bytes, input.size() - at)));
  }
  ASSERT_TRUE(deflate.finish());
  EXPECT_FALSE(deflate.write("x", 1)) << "a finished stream takes nothing more";

  EXPECT_EQ(inflate_raw(compressed, {}, input.size()), input);
  EXPECT_EQ(deflate.crc(), crc32_z(0, reinterpret_cast<const Bytef*>(input.data()), input.size()));
  EXPECT_EQ(deflate.input_bytes(), input.size());
  EXPECT_EQ(deflate.threads_started() > 0, c.expect_threads);
}

constexpr std::size_t kKiB = 1024;

INSTANTIATE_TEST_SUITE_P(
    Sizes, ParallelDeflateRoundTrip,
    ::testing::Values(
        // A stream of one piece or less is deflated on the caller's thread.
        Case{"Empty", 0, 64 * kKiB, 4, 1, false}, Case{"OneByte", 1, 64 * kKiB, 4, 1, false},
        Case{"LessThanOnePiece", 50 * kKiB, 64 * kKiB, 4, 16 * kKiB, false},
        // Pieces met exactly leave an empty last piece, which only carries the final block.
        Case{"ExactlyOnePiece", 64 * kKiB, 64 * kKiB, 4, 16 * kKiB, true},
        Case{"ExactlyFivePieces", 320 * kKiB, 64 * kKiB, 4, 64 * kKiB, true},
        Case{"OnePieceAndOneByte", 64 * kKiB + 1, 64 * kKiB, 4, 16 * kKiB, true},
        // Writes that straddle pieces, more pieces than the threads hold at once, and one write of many pieces.
        Case{"ManyPiecesOddWrites", 3000 * kKiB + 17, 64 * kKiB, 3, 7777, true},
        Case{"OneWriteOfManyPieces", 1000 * kKiB, 64 * kKiB, 8, 1000 * kKiB, true},
        // Pieces smaller than the window take their dictionary from several pieces back.
        Case{"PiecesSmallerThanTheWindow", 200 * kKiB, 5000, 4, 3000, true},
        // One thread: every piece is deflated on the caller's thread, in turn.
        Case{"OneThread", 500 * kKiB, 64 * kKiB, 1, 16 * kKiB, false}),
    [](const auto& info) { return testing::case_name(info.param.name); });

// A stream ended by a sync flush takes more deflate blocks after it: streams made apart (one in several pieces, one
// in one) and joined inflate in one pass to their inputs joined, whatever the first stream's size.
TEST(ParallelDeflate, AStreamEndedWithoutTheFinalBlockTakesAnotherAfterIt) {
  const std::string tail = "</sheetData><pageMargins left=\"0.7\"/></worksheet>";
  for (std::size_t size : {std::size_t{0}, std::size_t{10}, 300 * kKiB + 5}) {
    const std::string head = sample(size);
    std::string joined;
    const auto sink = [&](std::string_view bytes) {
      joined += bytes;
      return true;
    };
    ParallelDeflate first({.level = 2, .piece_bytes = 64 * kKiB, .threads = 4, .final_block = false}, sink);
    ASSERT_TRUE(first.write(head.data(), head.size()));
    ASSERT_TRUE(first.finish());
    ParallelDeflate second({.level = 2}, sink);
    ASSERT_TRUE(second.write(tail.data(), tail.size()));
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(inflate_raw(joined, {}, head.size() + tail.size()), head + tail) << size;
    EXPECT_EQ(first.crc(), crc32_z(0, reinterpret_cast<const Bytef*>(head.data()), head.size())) << size;
  }
}

TEST(ParallelDeflate, ASinkThatRefusesStopsTheStream) {
  const std::string input = sample(600 * kKiB);
  for (unsigned threads : {1u, 4u}) {
    int calls = 0;
    ParallelDeflate deflate({.level = 2, .piece_bytes = 64 * kKiB, .threads = threads},
                            [&](std::string_view) { return ++calls < 2; });
    bool ok = true;
    for (std::size_t at = 0; ok && at < input.size(); at += 16 * kKiB) ok = deflate.write(input.data() + at, 16 * kKiB);
    ok = ok && deflate.finish();
    EXPECT_FALSE(ok) << threads << " threads";
    EXPECT_EQ(calls, 2) << "nothing goes to the sink after it refused";
  }
}

TEST(ParallelDeflate, AStreamDroppedUnfinishedEndsItsThreads) {
  const std::string input = sample(900 * kKiB);
  ParallelDeflate deflate({.level = 2, .piece_bytes = 32 * kKiB, .threads = 4}, [](std::string_view) { return true; });
  ASSERT_TRUE(deflate.write(input.data(), input.size()));
  EXPECT_GT(deflate.threads_started(), 0u);
}  // the destructor joins the threads with pieces still under way

}  // namespace
}  // namespace sokara::workbook

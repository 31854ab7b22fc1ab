// The workbook's deflate encoder beside zlib's level 2, on the sheet XML of real workbooks, one thread each:
//
//   deflate_bench FILE.xlsx... [--runs N] [--piece-kib K]
//
// Every xl/worksheets/*.xml part of the files is compressed as ParallelDeflate compresses it: in pieces of K KiB
// (default 256, as the template workbook's sheets), each with the 32 KiB before it as its dictionary and ended on a
// byte boundary. The two encoders take turns, N rounds each (default 5); each round's figure is the thread's CPU
// time over all the parts. Prints the medians, the speed and size ratios beside their goals (at least 2.5 times
// zlib's speed, at most 1.3 times its size), and checks with zlib's inflate that the encoder's output gives back
// every part. For the figures: make the template workbook with `reports_bench template ... --keep 1`, then
//   deflate_bench FOLDER/hoa_don_ban_ra_template_*.xlsx
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench_timing.h"
#include "workbook/raw_deflate.h"

namespace {

constexpr double kSpeedGoal = 2.5;
constexpr double kSizeGoal = 1.3;
constexpr std::size_t kWindowBytes = 32768;

// The sheet parts of one workbook file; false, the reason printed, when it cannot be read.
bool read_sheets(const char* path, std::vector<std::string>& sheets) {
  int error = 0;
  zip_t* archive = zip_open(path, ZIP_RDONLY, &error);
  if (!archive) return std::fprintf(stderr, "không mở được %s (libzip %d)\n", path, error), false;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const std::string_view name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (!name.starts_with("xl/worksheets/") || !name.ends_with(".xml")) continue;
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    std::string bytes(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    const bool ok = file && zip_fread(file, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
    if (file) zip_fclose(file);
    if (!ok) return std::fprintf(stderr, "không đọc được %s trong %s\n", name.data(), path), zip_close(archive), false;
    sheets.push_back(std::move(bytes));
  }
  zip_close(archive);
  return true;
}

// One part in pieces through the workbook's encoder; returns the compressed size, the stream kept in `out`.
std::size_t ours(sokara::workbook::RawDeflater& deflater, std::string_view part, std::size_t piece, std::string* out) {
  std::size_t size = 0;
  std::size_t at = 0;
  do {
    const std::size_t take = std::min(piece, part.size() - at);
    const std::size_t reach = std::min(at, kWindowBytes);
    const std::string_view bytes =
        deflater.compress(part.substr(at - reach, reach), part.substr(at, take), at + take == part.size());
    size += bytes.size();
    if (out) *out += bytes;
    at += take;
  } while (at < part.size());
  return size;
}

// The same through zlib's level 2, as ParallelDeflate compressed the parts before.
std::size_t zlib_level_2(z_stream& z, std::string& scratch, std::string_view part, std::size_t piece) {
  std::size_t size = 0;
  std::size_t at = 0;
  do {
    const std::size_t take = std::min(piece, part.size() - at);
    const std::size_t reach = std::min(at, kWindowBytes);
    deflateReset(&z);
    if (reach > 0) deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(part.data() + at - reach), reach);
    scratch.resize(std::max<std::size_t>(scratch.size(), deflateBound(&z, take) + 64));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data() + at));
    z.avail_in = static_cast<uInt>(take);
    z.next_out = reinterpret_cast<Bytef*>(scratch.data());
    z.avail_out = static_cast<uInt>(scratch.size());
    deflate(&z, at + take == part.size() ? Z_FINISH : Z_SYNC_FLUSH);
    size += scratch.size() - z.avail_out;
    at += take;
  } while (at < part.size());
  return size;
}

bool inflates_to(const std::string& compressed, std::string_view part) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  std::string out(part.size() + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const bool ended = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  return ended && out == part;
}

}  // namespace

int main(int argc, char** argv) {
  using sokara::bench::median;
  using sokara::bench::thread_cpu_ms;
  int runs = 5;
  std::size_t piece = std::size_t{256} << 10;
  std::vector<std::string> sheets;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--piece-kib" && i + 1 < argc) {
      piece = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i]))) << 10;
    } else if (!read_sheets(argv[i], sheets)) {
      return 1;
    }
  }
  std::size_t input = 0;
  for (const std::string& s : sheets) input += s.size();
  if (input == 0) {
    std::fprintf(stderr, "cách dùng: deflate_bench TỆP.xlsx... [--runs N] [--piece-kib K]\n");
    return 2;
  }

  sokara::workbook::RawDeflater deflater;
  for (const std::string& s : sheets) {
    std::string compressed;
    ours(deflater, s, piece, &compressed);
    if (!inflates_to(compressed, s)) return std::fprintf(stderr, "zlib không giải nén lại được một sheet\n"), 1;
  }
  z_stream z{};
  deflateInit2(&z, 2, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string scratch;
  std::vector<double> ours_ms, zlib_ms;
  std::size_t ours_bytes = 0, zlib_bytes = 0;
  for (int run = 0; run < runs; ++run) {
    double started = thread_cpu_ms();
    ours_bytes = 0;
    for (const std::string& s : sheets) ours_bytes += ours(deflater, s, piece, nullptr);
    ours_ms.push_back(thread_cpu_ms() - started);
    started = thread_cpu_ms();
    zlib_bytes = 0;
    for (const std::string& s : sheets) zlib_bytes += zlib_level_2(z, scratch, s, piece);
    zlib_ms.push_back(thread_cpu_ms() - started);
  }
  deflateEnd(&z);
  const double mb = static_cast<double>(input) / 1e6;
  const double speed = median(zlib_ms) / median(ours_ms);
  const double size = static_cast<double>(ours_bytes) / static_cast<double>(zlib_bytes);
  std::printf("deflate %zu sheet, %.1f MB XML, mảnh %zu KiB, %d lượt (CPU một luồng, trung vị)\n", sheets.size(), mb,
              piece >> 10, runs);
  std::printf("  bộ mã của workbook: %.0f ms = %.0f MB/s, %.2f MB\n", median(ours_ms), mb / median(ours_ms) * 1e3,
              static_cast<double>(ours_bytes) / 1e6);
  std::printf("  zlib mức 2:         %.0f ms = %.0f MB/s, %.2f MB\n", median(zlib_ms), mb / median(zlib_ms) * 1e3,
              static_cast<double>(zlib_bytes) / 1e6);
  std::printf("deflate: nhanh %.2f× zlib mức 2 (mục tiêu ≥ %.1f×: %s), cỡ %.3f× (mục tiêu ≤ %.1f×: %s)\n", speed,
              kSpeedGoal, speed >= kSpeedGoal ? "đạt" : "chưa đạt", size, kSizeGoal,
              size <= kSizeGoal ? "đạt" : "chưa đạt");
  return 0;
}

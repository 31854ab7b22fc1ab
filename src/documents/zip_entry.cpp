// libzip does the archive; Debian's libzip has no Zstandard method (93), so such entries are read in their packed
// form and unpacked here with libzstd, their CRC checked with zlib.
#include "documents/zip_entry.h"

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <memory>
#include <vector>

namespace sokara::documents {

namespace {

constexpr zip_uint16_t kZstdMethod = 93;

// Discarding closes the archive without writing anything back, which suits one opened only for
// reading.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct ZstdCloser {
  void operator()(ZSTD_DStream* stream) const { ZSTD_freeDStream(stream); }
};

// A failure of the ZIP reader as the user reads it: what it means first, the reader's own words in brackets.
Err zip_failure(std::string_view lead, std::string_view original) {
  // Both kinds of words are kept, as in "lead (original)", and the error is of the invalid input
  // kind whatever the cause.
  return Err::invalid_input(fmt::format("{} ({})", lead, original));
}

constexpr std::string_view kEntryUnreadable = "Không đọc được nội dung trong tệp nén ZIP";

// What opening the archive failed with, by libzip's code.
std::string_view open_failure_lead(int code) {
  switch (code) {
    case ZIP_ER_NOZIP:
      return "Tệp không phải tệp nén ZIP (như DOCX, XLSX) hợp lệ";
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
      return "Tệp nén ZIP bị hỏng";
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      return "Không đọc được tệp";
    case ZIP_ER_MEMORY:
      return "Không đủ bộ nhớ để đọc tệp nén ZIP";
    default:
      return "Không mở được tệp nén ZIP";
  }
}

std::string too_large(std::string_view name, std::size_t max_bytes) {
  // The shift gives whole units of 1048576 bytes, rounded down: a limit of 52428800 is shown as
  // 50.
  return fmt::format("Mục {} trong tệp nén vượt quá giới hạn {} MB khi giải nén", name, max_bytes >> 20);
}

// Reads the open entry, stopping with an error as soon as it passes `max_bytes`.
Result<std::string> read_limited(zip_file_t* file, std::string_view name, std::size_t max_bytes) {
  std::string out;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) return zip_failure(kEntryUnreadable, zip_error_strerror(zip_file_get_error(file)));
    if (n == 0) return out;
    // The size is checked before appending, so `out` never grows past the limit; an entry of
    // exactly `max_bytes` still passes.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return Err::invalid_input(too_large(name, max_bytes));
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

// Feeds the packed bytes to the decoder piece by piece, flushes it, then requires a finished frame
// and a matching CRC. The CRC has to be computed here because libzip hands over the packed bytes
// as they are.
Result<std::string> unpack_zstd(zip_file_t* packed_file, std::string_view name, std::size_t max_bytes,
                                zip_uint32_t expected_crc) {
  std::unique_ptr<ZSTD_DStream, ZstdCloser> stream(ZSTD_createDStream());
  if (!stream) return Err::failed("Không đủ bộ nhớ để giải nén Zstandard");
  ZSTD_initDStream(stream.get());
  std::string out;
  std::vector<char> in_buffer(ZSTD_DStreamInSize());
  std::vector<char> out_buffer(ZSTD_DStreamOutSize());
  // The decoder's last return value, where 0 means a frame is fully decoded and flushed. It starts
  // above 0 so that an entry without any packed bytes is not taken for a complete one.
  std::size_t last_hint = 1;
  for (;;) {
    const zip_int64_t n = zip_fread(packed_file, in_buffer.data(), in_buffer.size());
    if (n < 0) return zip_failure(kEntryUnreadable, zip_error_strerror(zip_file_get_error(packed_file)));
    if (n == 0) break;
    ZSTD_inBuffer input{in_buffer.data(), static_cast<std::size_t>(n), 0};
    // One piece of input can unpack to more than the output buffer holds, so the decoder is called
    // until it has consumed the piece.
    while (input.pos < input.size) {
      ZSTD_outBuffer output{out_buffer.data(), out_buffer.size(), 0};
      last_hint = ZSTD_decompressStream(stream.get(), &output, &input);
      if (ZSTD_isError(last_hint))
        return Err::invalid_input(fmt::format("Lỗi giải nén Zstandard: {}", ZSTD_getErrorName(last_hint)));
      // Checked after each output buffer, so unpacking stops at most one buffer beyond the limit,
      // however much would still follow.
      if (out.size() + output.pos > max_bytes) return Err::invalid_input(too_large(name, max_bytes));
      out.append(out_buffer.data(), output.pos);
    }
  }
  // Flush what the decoder still holds once the input has ended.
  while (last_hint != 0) {
    ZSTD_inBuffer input{nullptr, 0, 0};
    ZSTD_outBuffer output{out_buffer.data(), out_buffer.size(), 0};
    last_hint = ZSTD_decompressStream(stream.get(), &output, &input);
    if (ZSTD_isError(last_hint))
      return Err::invalid_input(fmt::format("Lỗi giải nén Zstandard: {}", ZSTD_getErrorName(last_hint)));
    // With no input left and nothing put out, the decoder is waiting for bytes that will not come;
    // without this break the loop could go on forever.
    if (output.pos == 0) break;
    if (out.size() + output.pos > max_bytes) return Err::invalid_input(too_large(name, max_bytes));
    out.append(out_buffer.data(), output.pos);
  }
  // A value other than 0 after flushing means the packed data ended inside a frame.
  if (last_hint != 0) return Err::invalid_input("Lỗi giải nén Zstandard: dữ liệu bị cắt cụt");
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t pos = 0; pos < out.size();) {
    // zlib takes the length as a uInt, which may be narrower than size_t, so long content goes in
    // pieces of at most 1 GiB: 2.5 GiB takes three rounds.
    const std::size_t piece = std::min<std::size_t>(out.size() - pos, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + pos), static_cast<uInt>(piece));
    pos += piece;
  }
  if (crc != expected_crc) return zip_failure("Dữ liệu trong tệp nén ZIP bị hỏng", "CRC error");
  return out;
}

}  // namespace

// Locates the entry, checks its declared size, then reads it through libzip or unpack_zstd. A
// missing entry is a success with `found` false, so callers must test that as well as the error.
Result<ZipEntryRead> read_zip_entry(const std::filesystem::path& path, std::string_view name, std::size_t max_bytes) {
  int error_code = 0;
  // Declared before `file`, so it is destroyed after it: the entry is closed while its archive is
  // still open.
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &error_code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    // The text is copied into a string because the error object owns the original until
    // zip_error_fini.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return zip_failure(open_failure_lead(error_code), text);
  }
  const std::string entry_name(name);
  // The raw flag compares the name with the bytes stored in the archive, without converting
  // encodings, and letter case counts.
  const zip_int64_t index = zip_name_locate(archive.get(), entry_name.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return ZipEntryRead{};
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    return zip_failure(kEntryUnreadable, zip_strerror(archive.get()));
  }
  // An early refusal that saves unpacking. The size is only what the archive declares and may be
  // absent, so the readers count the real bytes again.
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > max_bytes) return Err::invalid_input(too_large(name, max_bytes));
  // The detour through libzstd is taken only when this libzip cannot unpack the method itself;
  // where it can, the entry is read like any other.
  const bool zstd = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == kZstdMethod &&
                    !zip_compression_method_supported(kZstdMethod, 0);
  // ZIP_FL_COMPRESSED makes zip_fread deliver the packed bytes, which is what unpack_zstd expects;
  // with 0 they arrive unpacked for read_limited.
  std::unique_ptr<zip_file_t, FileCloser> file(
      zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), zstd ? ZIP_FL_COMPRESSED : 0));
  if (!file) return zip_failure(kEntryUnreadable, zip_strerror(archive.get()));
  Result<std::string> bytes =
      zstd ? unpack_zstd(file.get(), name, max_bytes, stat.crc) : read_limited(file.get(), name, max_bytes);
  if (!bytes) return bytes.err();
  return ZipEntryRead{true, std::move(*bytes)};
}

}  // namespace sokara::documents

#include "assistant/vector_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/fs.h"
#include "core/thread.h"

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

// The layout: the header, then the rows, the vectors, the chunk ids, the end of each document id (uint32) and the
// document ids, each section starting at a multiple of 8 bytes (zeros between). Numbers are this machine's own;
// a file from a machine that writes them otherwise fails the byte-order mark.
constexpr char kMagic[8] = {'S', 'K', 'V', 'E', 'C', 'T', 'O', 'R'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kByteOrderMark = 0x01020304;

struct Header {
  char magic[8] = {};
  uint32_t version = 0;
  uint32_t byte_order = 0;
  uint32_t header_bytes = 0;
  uint32_t row_bytes = 0;
  uint64_t store_device = 0;
  uint64_t store_inode = 0;
  int64_t store_born_s = 0;
  uint32_t store_born_ns = 0;
  uint32_t reserved = 0;
  int64_t generation = 0;
  int64_t count_rows = 0;
  int64_t count_last_rowid = 0;
  uint64_t rows = 0;
  uint64_t values = 0;
  uint64_t chunk_bytes = 0;
  uint64_t documents = 0;
  uint64_t document_bytes = 0;
  uint64_t file_bytes = 0;
  uint64_t check = 0;  // over the header with this field 0, then every byte after it
};
static_assert(sizeof(Header) == 136 && sizeof(Header) % 8 == 0);
static_assert(sizeof(VectorPart::Row) == 28 && alignof(VectorPart::Row) == 4);

struct Layout {
  uint64_t rows_at = 0, values_at = 0, chunks_at = 0, ends_at = 0, documents_at = 0, end = 0;
};

constexpr uint64_t padded(uint64_t n) { return (n + 7) / 8 * 8; }
constexpr uint64_t padded_rows(uint64_t n) { return padded(n * sizeof(VectorPart::Row)); }

// Sizes come from the header: each is first bounded by `file_bytes`, so that no sum below can overflow.
std::optional<Layout> layout_of(const Header& h, uint64_t file_bytes) {
  if (h.rows > file_bytes / sizeof(VectorPart::Row) || h.values > file_bytes / sizeof(float) ||
      h.chunk_bytes > file_bytes || h.documents > file_bytes / sizeof(uint32_t) || h.document_bytes > file_bytes) {
    return std::nullopt;
  }
  Layout l;
  l.rows_at = sizeof(Header);
  l.values_at = l.rows_at + padded_rows(h.rows);
  l.chunks_at = l.values_at + padded(h.values * sizeof(float));
  l.ends_at = l.chunks_at + padded(h.chunk_bytes);
  l.documents_at = l.ends_at + padded(h.documents * sizeof(uint32_t));
  l.end = l.documents_at + padded(h.document_bytes);
  return l;
}

// A check of 64 bits over whole words, in blocks that can be checked side by side: four interleaved lanes per
// block, then the blocks' own checks folded in order. It finds damage, not tampering.
constexpr uint64_t kBlockBytes = uint64_t{4} << 20;
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;

uint64_t mix(uint64_t acc, uint64_t word) { return std::rotl(acc + word * kPrime2, 31) * kPrime1; }

uint64_t block_check(const unsigned char* data, uint64_t bytes) {
  uint64_t lane[4] = {kPrime1, kPrime2, kPrime3, ~kPrime1};
  uint64_t at = 0;
  for (; at + 32 <= bytes; at += 32) {
    for (int j = 0; j < 4; ++j) {
      uint64_t word;
      std::memcpy(&word, data + at + 8 * j, 8);
      lane[j] = mix(lane[j], word);
    }
  }
  for (; at + 8 <= bytes; at += 8) {
    uint64_t word;
    std::memcpy(&word, data + at, 8);
    lane[0] = mix(lane[0], word);
  }
  uint64_t out = bytes * kPrime3;
  for (uint64_t l : lane) out = mix(out, l);
  return out;
}

// The check of `header` (its own check taken as 0) and of the `bytes` after it at `body`, a multiple of 8 long.
uint64_t file_check(Header header, const unsigned char* body, uint64_t bytes) {
  header.check = 0;
  uint64_t out = block_check(reinterpret_cast<const unsigned char*>(&header), sizeof header);
  const uint64_t blocks = (bytes + kBlockBytes - 1) / kBlockBytes;
  std::vector<uint64_t> checks(blocks);
  auto run = [&](uint64_t first, uint64_t step) {
    for (uint64_t b = first; b < blocks; b += step) {
      checks[b] = block_check(body + b * kBlockBytes, std::min(kBlockBytes, bytes - b * kBlockBytes));
    }
  };
  // A large file is checked by a few threads side by side: it is what the first question of a process waits for.
  const uint64_t helpers = std::min<uint64_t>(3, blocks / 4);
  std::vector<std::thread> threads;
  for (uint64_t i = 0; i < helpers; ++i) {
    threads.push_back(start_thread("sokara-vcheck", [&run, i, helpers] { run(i + 1, helpers + 1); }));
  }
  run(0, helpers + 1);
  for (std::thread& t : threads) t.join();
  for (uint64_t c : checks) out = mix(out, c);
  return out;
}

// Writes whole buffers to a descriptor, staging small pieces.
class FileOut {
 public:
  explicit FileOut(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }

  void put(const void* data, size_t n) {
    if (!ok_) return;
    if (buffer_.size() + n > kBuffer) flush();
    if (n >= kBuffer) {
      write_all(static_cast<const char*>(data), n);
      return;
    }
    buffer_.append(static_cast<const char*>(data), n);
  }
  void pad_to_8() {
    static constexpr char kZeros[8] = {};
    put(kZeros, padded(written_ + buffer_.size()) - (written_ + buffer_.size()));
  }
  bool flush() {
    if (ok_ && !buffer_.empty()) write_all(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
  }
  uint64_t position() const { return written_ + buffer_.size(); }
  int error() const { return error_; }

 private:
  static constexpr size_t kBuffer = size_t{1} << 20;

  void write_all(const char* p, size_t n) {
    while (ok_ && n > 0) {
      const ssize_t w = ::write(fd_, p, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        ok_ = false;
        return;
      }
      p += w;
      n -= static_cast<size_t>(w);
      written_ += static_cast<uint64_t>(w);
    }
  }

  int fd_;
  std::string buffer_;
  uint64_t written_ = 0;
  bool ok_ = true;
  int error_ = 0;
};

// Calls `fn(part, row)` for every row of `vectors` not marked removed, in order.
template <class Fn>
void for_each_live_row(const VectorSnapshot& vectors, Fn fn) {
  for (size_t p = 0; p < vectors.parts.size(); ++p) {
    const VectorPart& part = *vectors.parts[p];
    const uint8_t* removed = vectors.removed[p] ? vectors.removed[p]->data() : nullptr;
    for (size_t r = 0; r < part.rows.size(); ++r) {
      if (!removed || !removed[r]) fn(part, part.rows[r]);
    }
  }
}

Status write_body(FileOut& out, const VectorSnapshot& vectors, Header& h, const std::atomic<bool>& give_up) {
  // The document ids once each, in the order first met.
  std::vector<std::string_view> documents;
  std::unordered_map<std::string_view, uint32_t> document_index;
  for_each_live_row(vectors, [&](const VectorPart& part, const VectorPart::Row& row) {
    const std::string& id = part.document_id(row);
    if (document_index.try_emplace(id, static_cast<uint32_t>(documents.size())).second) documents.push_back(id);
    ++h.rows;
    h.values += row.length;
    h.chunk_bytes += part.chunk_id(row).size();
  });
  if (h.values > std::numeric_limits<uint32_t>::max() || h.chunk_bytes > std::numeric_limits<uint32_t>::max()) {
    return Err::failed("Quá nhiều vector cho một tệp chỉ mục");
  }
  h.documents = documents.size();
  uint64_t offset = 0, chunk_at = 0;
  for_each_live_row(vectors, [&](const VectorPart& part, const VectorPart::Row& row) {
    VectorPart::Row copy = row;
    copy.offset = static_cast<uint32_t>(offset);
    copy.chunk_at = static_cast<uint32_t>(chunk_at);
    copy.document = document_index.at(part.document_id(row));
    offset += row.length;
    chunk_at += part.chunk_id(row).size();
    out.put(&copy, sizeof copy);
  });
  out.pad_to_8();
  if (give_up.load()) return Err::cancelled("Đã dừng ghi tệp vector");
  for_each_live_row(vectors, [&](const VectorPart& part, const VectorPart::Row& row) {
    out.put(part.values.data() + row.offset, row.length * sizeof(float));
  });
  out.pad_to_8();
  if (give_up.load()) return Err::cancelled("Đã dừng ghi tệp vector");
  for_each_live_row(vectors, [&](const VectorPart& part, const VectorPart::Row& row) {
    const std::string_view id = part.chunk_id(row);
    out.put(id.data(), id.size());
  });
  out.pad_to_8();
  uint32_t end = 0;
  for (std::string_view id : documents) {
    h.document_bytes += id.size();
    if (h.document_bytes > std::numeric_limits<uint32_t>::max())
      return Err::failed("Danh sách mã tài liệu quá dài cho một tệp chỉ mục");
    end = static_cast<uint32_t>(h.document_bytes);
    out.put(&end, sizeof end);
  }
  out.pad_to_8();
  for (std::string_view id : documents) out.put(id.data(), id.size());
  out.pad_to_8();
  if (!out.flush()) return Err::failed(errno_text(out.error()));
  h.file_bytes = out.position();
  return {};
}

// The part a verified mapping holds; false when a row points outside it or the rowids do not rise.
bool part_of_mapping(const unsigned char* base, const Header& h, const Layout& l, const VectorFileKey& key,
                     VectorPart& part) {
  const auto* rows = reinterpret_cast<const VectorPart::Row*>(base + l.rows_at);
  const auto* ends = reinterpret_cast<const uint32_t*>(base + l.ends_at);
  int64_t last_rowid = std::numeric_limits<int64_t>::min();
  uint32_t last_chunk_at = 0;
  for (uint64_t r = 0; r < h.rows; ++r) {
    const VectorPart::Row& row = rows[r];
    if (row.rowid <= last_rowid || row.rowid > key.count.last_rowid || row.length == 0 ||
        uint64_t{row.offset} + row.length > h.values || row.chunk_at < last_chunk_at || row.chunk_at > h.chunk_bytes ||
        row.document >= h.documents) {
      return false;
    }
    last_rowid = row.rowid;
    last_chunk_at = row.chunk_at;
  }
  part.documents.reserve(h.documents);
  uint32_t begin = 0;
  for (uint64_t d = 0; d < h.documents; ++d) {
    if (ends[d] < begin || ends[d] > h.document_bytes) return false;
    part.documents.emplace_back(reinterpret_cast<const char*>(base + l.documents_at + begin), ends[d] - begin);
    begin = ends[d];
  }
  part.rows = std::span<const VectorPart::Row>(rows, h.rows);
  part.values = std::span<const float>(reinterpret_cast<const float*>(base + l.values_at), h.values);
  part.chunk_ids = std::string_view(reinterpret_cast<const char*>(base + l.chunks_at), h.chunk_bytes);
  return true;
}

// Closes a descriptor when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

fs::path vector_file_path(const fs::path& index) { return index.parent_path() / (index.stem().string() + ".vectors"); }

Status write_vector_file(const fs::path& file, const VectorSnapshot& vectors, const VectorFileKey& key,
                         const std::atomic<bool>& give_up) {
  const fs::path temporary = temporary_path_beside(file);
  Descriptor out{::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (out.fd < 0) return Err::failed(errno_text(errno));
  auto fail = [&](Status st) {
    ::unlink(temporary.c_str());
    return st;
  };
  Header h;
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.byte_order = kByteOrderMark;
  h.header_bytes = sizeof(Header);
  h.row_bytes = sizeof(VectorPart::Row);
  h.store_device = key.store.device;
  h.store_inode = key.store.inode;
  h.store_born_s = key.store.born_s;
  h.store_born_ns = key.store.born_ns;
  h.generation = key.generation;
  h.count_rows = key.count.rows;
  h.count_last_rowid = key.count.last_rowid;
  FileOut body(out.fd);
  body.put(&h, sizeof h);  // written again once its sizes and check are known
  if (auto st = write_body(body, vectors, h, give_up); !st) return fail(st);
  if (give_up.load()) return fail(Err::cancelled("Đã dừng ghi tệp vector"));
  // The check is taken over what the file holds, read back through a mapping of it.
  void* mapped = ::mmap(nullptr, h.file_bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, out.fd, 0);
  if (mapped == MAP_FAILED) return fail(Err::failed(errno_text(errno)));
  h.check = file_check(h, static_cast<const unsigned char*>(mapped) + sizeof h, h.file_bytes - sizeof h);
  ::munmap(mapped, h.file_bytes);
  if (::pwrite(out.fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return fail(Err::failed(errno_text(errno)));
  if (give_up.load()) return fail(Err::cancelled("Đã dừng ghi tệp vector"));
  if (auto st = commit_temporary_file(temporary, file, /*replace=*/true); !st) return fail(st);
  return {};
}

std::shared_ptr<const VectorSnapshot> map_vector_file(const fs::path& file, const VectorFileKey& key) {
  Descriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (in.fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof(Header))) {
    return nullptr;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  Header h;
  if (::pread(in.fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return nullptr;
  const VectorFileKey written{{h.store_device, h.store_inode, h.store_born_s, h.store_born_ns},
                              h.generation,
                              {h.count_rows, h.count_last_rowid}};
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion || h.byte_order != kByteOrderMark ||
      h.header_bytes != sizeof(Header) || h.row_bytes != sizeof(VectorPart::Row) || !(written == key) ||
      h.file_bytes != size || h.rows > static_cast<uint64_t>(std::max<int64_t>(key.count.rows, 0)) ||
      size > std::numeric_limits<size_t>::max()) {
    return nullptr;
  }
  const auto layout = layout_of(h, size);
  if (!layout || layout->end != size) return nullptr;
  // Not populated up front: the check below touches every page first, from a few threads side by side.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in.fd, 0);
  if (mapped == MAP_FAILED) return nullptr;
  std::shared_ptr<const void> storage(mapped, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
  const auto* base = static_cast<const unsigned char*>(mapped);
  if (file_check(h, base + sizeof h, size - sizeof h) != h.check) return nullptr;
  auto part = std::make_shared<VectorPart>();
  if (!part_of_mapping(base, h, *layout, key, *part)) return nullptr;
  part->storage = std::move(storage);
  part->storage_bytes = size;
  part->mapped = true;
  auto snapshot = std::make_shared<VectorSnapshot>();
  if (!part->rows.empty()) {
    snapshot->parts.push_back(std::move(part));
    snapshot->removed.emplace_back();
  }
  return snapshot;
}

}  // namespace sokara::assistant

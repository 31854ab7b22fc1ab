#include "assistant/stored_vectors.h"

#include <sys/stat.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

// What the file system says of a file, enough to notice that it was replaced or written.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {};
  return FileStamp{true, st.st_dev, st.st_ino, st.st_size,
                   int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The write-ahead log is left out: it changes with every commit, whether it touched vectors or not. Vectors written by
// another process while this one keeps the store open show in their number or highest rowid, and in the store file's
// stamp once the log is folded back into it.
struct CacheKey {
  std::string path;
  FileStamp store;
  uint64_t generation = 0;
  int64_t rows = 0;
  int64_t last_rowid = 0;
  bool operator==(const CacheKey&) const = default;
};

// Bumped by this process's writers of vectors.
std::atomic<uint64_t> writes{0};

// The one copy kept: a process works on one data folder.
struct Cache {
  std::mutex mu;
  CacheKey key;
  std::shared_ptr<const VectorSnapshot> snapshot;
};

Cache& cache() {
  static Cache c;
  return c;
}

Result<std::shared_ptr<const VectorSnapshot>> read_snapshot(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT chunk_id, document_id, embedding FROM chunk_embeddings");
  if (!stmt) return stmt.err();
  auto snapshot = std::make_shared<VectorSnapshot>();
  std::vector<float> vector;
  for (;;) {
    auto more = stmt->step();
    if (!more) return more.err();
    if (!*more) break;
    if (!decode_vector(stmt->column_blob_view(2), vector)) continue;
    snapshot->rows.push_back(VectorSnapshot::Row{stmt->column_text(0), stmt->column_text(1), snapshot->values.size(),
                                                 vector.size(),
                                                 std::sqrt(dot_product(vector.data(), vector.data(), vector.size()))});
    snapshot->values.insert(snapshot->values.end(), vector.begin(), vector.end());
  }
  return std::shared_ptr<const VectorSnapshot>(std::move(snapshot));
}

}  // namespace

float dot_product(const float* a, const float* b, size_t n) {
  float part[8] = {};
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (size_t j = 0; j < 8; ++j) part[j] += a[i + j] * b[i + j];
  }
  for (size_t j = 0; i < n; ++i, ++j) part[j] += a[i] * b[i];
  float sum = 0;
  for (float p : part) sum += p;
  return sum;
}

float cosine_of(float dot, float norm_a, float norm_b) {
  constexpr float kSmallestNormProduct = 1.1920929e-07f;  // 2^-23
  const float norms = norm_a * norm_b;
  if (!(norms > kSmallestNormProduct)) return 0.0f;
  return dot / norms;
}

bool decode_vector(std::string_view blob, std::vector<float>& out) {
  if (blob.empty() || blob.size() % 4 != 0) return false;
  out.resize(blob.size() / 4);
  std::memcpy(out.data(), blob.data(), blob.size());
  if constexpr (std::endian::native == std::endian::big) {
    for (float& f : out) f = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(f)));
  }
  return true;
}

void stored_vectors_changed() { writes.fetch_add(1); }

Result<VectorCount> count_stored_vectors(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT COUNT(*), COALESCE(MAX(rowid), 0) FROM chunk_embeddings");
  if (!stmt) return stmt.err();
  auto row = stmt->step();
  if (!row) return row.err();
  if (!*row) return VectorCount{};
  return VectorCount{stmt->column_int64(0), stmt->column_int64(1)};
}

Result<std::shared_ptr<const VectorSnapshot>> stored_vectors(db::Connection& conn, const fs::path& path,
                                                             VectorCount count) {
  CacheKey key;
  key.path = path.string();
  key.generation = writes.load();
  key.store = stamp_of(key.path);
  key.rows = count.rows;
  key.last_rowid = count.last_rowid;
  Cache& c = cache();
  {
    std::lock_guard lock(c.mu);
    if (c.snapshot && c.key == key) return c.snapshot;
  }
  auto snapshot = read_snapshot(conn);
  if (!snapshot) return snapshot;
  std::lock_guard lock(c.mu);
  c.key = std::move(key);
  c.snapshot = *snapshot;
  return snapshot;
}

}  // namespace sokara::assistant

#include "assistant/stored_vectors.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "assistant/vector_file.h"
#include "assistant/workspace.h"
#include "core/fs.h"
#include "core/thread.h"

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

// A store this large is read in kReadParts parts side by side, each over its own connection.
constexpr int64_t kSplitFromRows = 20'000;
constexpr int kReadParts = 4;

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
  struct stat st {};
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
  VectorCount count;
  std::optional<int64_t> stored_generation;  // the store's write counter
  bool operator==(const CacheKey&) const = default;
};

// Bumped by this process's writers of vectors that do not report what they changed.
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

// Builds one part row by row, keeping each document id once.
class PartBuilder {
 public:
  explicit PartBuilder(size_t expected_rows) : expected_rows_(expected_rows) {
    own_ = std::make_shared<Arrays>();
    own_->rows.reserve(expected_rows);
    part_ = std::make_shared<VectorPart>();
  }

  // Adds a row whose vector is `n` components at `data`: as stored (4 little-endian bytes each) when `stored`, else
  // floats of this machine.
  void add(int64_t rowid, std::string_view chunk_id, std::string_view document_id, const void* data, size_t n,
           bool stored) {
    Arrays& a = *own_;
    if (a.values.capacity() == 0) a.values.reserve(expected_rows_ * n);
    const size_t at = a.values.size();
    a.values.resize(at + n);
    std::memcpy(a.values.data() + at, data, n * sizeof(float));
    float* v = a.values.data() + at;
    if (std::endian::native == std::endian::big && stored) {
      for (size_t i = 0; i < n; ++i) v[i] = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(v[i])));
    }
    VectorPart::Row row;
    row.rowid = rowid;
    row.offset = static_cast<uint32_t>(at);
    row.length = static_cast<uint32_t>(n);
    row.chunk_at = static_cast<uint32_t>(a.chunk_ids.size());
    a.chunk_ids.append(chunk_id);
    row.document = document_index(document_id);
    row.norm = std::sqrt(dot_product(v, v, n));
    a.rows.push_back(row);
  }

  std::shared_ptr<VectorPart> finish() {
    Arrays& a = *own_;
    if (a.values.capacity() > a.values.size() + a.values.size() / 16) a.values.shrink_to_fit();
    if (a.rows.capacity() > a.rows.size() + a.rows.size() / 16) a.rows.shrink_to_fit();
    a.chunk_ids.shrink_to_fit();
    VectorPart& p = *part_;
    p.rows = a.rows;
    p.values = a.values;
    p.chunk_ids = a.chunk_ids;
    p.storage_bytes = sizeof(Arrays) + a.rows.capacity() * sizeof(VectorPart::Row) +
                      a.values.capacity() * sizeof(float) + a.chunk_ids.capacity();
    p.storage = std::move(own_);
    return std::move(part_);
  }

 private:
  // What a part built here holds.
  struct Arrays {
    std::vector<VectorPart::Row> rows;
    std::vector<float> values;
    std::string chunk_ids;
  };

  uint32_t document_index(std::string_view id) {
    VectorPart& p = *part_;
    if (!p.documents.empty() && p.documents[last_document_] == id) return last_document_;
    auto [it, added] = index_.try_emplace(std::string(id), static_cast<uint32_t>(p.documents.size()));
    if (added) p.documents.emplace_back(id);
    last_document_ = it->second;
    return it->second;
  }

  size_t expected_rows_;
  std::shared_ptr<Arrays> own_;
  std::shared_ptr<VectorPart> part_;
  std::unordered_map<std::string, uint32_t> index_;
  uint32_t last_document_ = 0;
};

// What one part's read saw of the store: every row, decodable or not, and the highest rowid.
struct PartRead {
  std::shared_ptr<const VectorPart> part;
  VectorCount seen;
};

Result<PartRead> read_part(db::Connection& conn, int64_t first_rowid, int64_t last_rowid, size_t expected_rows) {
  auto stmt = conn.prepare(
      "SELECT rowid, chunk_id, document_id, embedding FROM chunk_embeddings WHERE rowid >= ?1 AND rowid <= ?2");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(first_rowid, last_rowid); !st) return st.err();
  PartBuilder builder(expected_rows);
  PartRead out;
  for (;;) {
    auto more = stmt->step();
    if (!more) return more.err();
    if (!*more) break;
    const int64_t rowid = stmt->column_int64(0);
    ++out.seen.rows;
    out.seen.last_rowid = std::max(out.seen.last_rowid, rowid);
    const std::string_view blob = stmt->column_blob_view(3);
    if (blob.empty() || blob.size() % 4 != 0) continue;
    builder.add(rowid, stmt->column_text_view(1), stmt->column_text_view(2), blob.data(), blob.size() / 4, true);
  }
  out.part = builder.finish();
  return out;
}

// Every vector through `conn`, or, for a large store, in parts over rowid ranges read side by side, each through a
// connection of its own; the parts are used only when together they saw exactly the rows that `count` says, else the
// whole store is read again through `conn` alone. `seen` is what the read saw of the store.
Result<std::shared_ptr<const VectorSnapshot>> read_snapshot(db::Connection& conn, const fs::path& path,
                                                            VectorCount count, VectorCount& seen_out) {
  auto snapshot = std::make_shared<VectorSnapshot>();
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  if (count.rows >= kSplitFromRows && count.last_rowid > kReadParts) {
    const int64_t step = count.last_rowid / kReadParts;
    const size_t expected = static_cast<size_t>(count.rows / kReadParts + count.rows / 64 + 16);
    std::vector<Result<PartRead>> reads(kReadParts, Err::failed(""));
    std::vector<std::thread> helpers;
    for (int i = 0; i < kReadParts; ++i) {
      helpers.push_back(start_thread("sokara-vectors", [&, i] {
        // A connection of the read's own that maps the store file into memory, so that its pages are read without
        // a system call each; it only reads, and closes when its part is read.
        auto own = db::Connection::open(path.string());
        if (!own) {
          reads[i] = own.err();
          return;
        }
        if (auto st = own->exec_script("PRAGMA query_only = ON; PRAGMA mmap_size = 1073741824"); !st) {
          reads[i] = st.err();
          return;
        }
        const int64_t first = i == 0 ? kLowest : step * i + 1;
        const int64_t last = i == kReadParts - 1 ? std::numeric_limits<int64_t>::max() : step * (i + 1);
        reads[i] = read_part(*own, first, last, expected);
      }));
    }
    for (std::thread& t : helpers) t.join();
    VectorCount seen;
    bool whole = true;
    for (const auto& read : reads) {
      if (!read) {
        whole = false;
        break;
      }
      seen.rows += read->seen.rows;
      seen.last_rowid = std::max(seen.last_rowid, read->seen.last_rowid);
    }
    if (whole && seen == count) {
      seen_out = seen;
      for (auto& read : reads) {
        if (read->part->rows.empty()) continue;
        snapshot->parts.push_back(read->part);
        snapshot->removed.emplace_back();
      }
      return std::shared_ptr<const VectorSnapshot>(std::move(snapshot));
    }
  }
  auto read = read_part(conn, kLowest, std::numeric_limits<int64_t>::max(), static_cast<size_t>(count.rows));
  if (!read) return read.err();
  seen_out = read->seen;
  if (!read->part->rows.empty()) {
    snapshot->parts.push_back(read->part);
    snapshot->removed.emplace_back();
  }
  return std::shared_ptr<const VectorSnapshot>(std::move(snapshot));
}

// Writes the snapshot file asked for last, one at a time, on a thread of its own: a file of a large store takes a
// while to write, and no question or import waits for it. An ask made while a file is written replaces any ask not
// yet begun. When the process ends, a file being written is given up (the next process reads the store instead).
class FileWriter {
 public:
  void ask(fs::path file, std::shared_ptr<const VectorSnapshot> vectors, VectorFileKey key) {
    std::lock_guard lock(mu_);
    next_ = Job{std::move(file), std::move(vectors), key};
    ++asked_;
    if (!thread_.joinable()) thread_ = start_thread("sokara-vfile", [this] { run(); });
    wake_.notify_all();
  }

  void wait() {
    std::unique_lock lock(mu_);
    const uint64_t asked = asked_;
    done_cv_.wait(lock, [&] { return done_ >= asked; });
  }

  ~FileWriter() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      give_up_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Job {
    fs::path file;
    std::shared_ptr<const VectorSnapshot> vectors;
    VectorFileKey key;
  };

  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || next_; });
      if (stopping_) return;
      Job job = std::move(*next_);
      next_.reset();
      const uint64_t taking = asked_;
      lock.unlock();
      // What an earlier process killed while writing left goes first. A file that cannot be written only costs the
      // next process a read of the store.
      remove_stale_temporaries(job.file);
      (void)write_vector_file(job.file, *job.vectors, job.key, give_up_);
      job.vectors.reset();
      lock.lock();
      done_ = taking;
      done_cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_, done_cv_;
  std::optional<Job> next_;
  uint64_t asked_ = 0, done_ = 0;
  bool stopping_ = false;
  std::atomic<bool> give_up_{false};
  std::thread thread_;
};

FileWriter& file_writer() {
  static FileWriter w;
  return w;
}

// Asks for the snapshot file of `path` to be written for `vectors`, the store as it stands at `generation` with
// `count` vectors; nothing when the store file cannot be told apart from one put in its place.
void ask_for_file(const fs::path& path, std::shared_ptr<const VectorSnapshot> vectors, int64_t generation,
                  VectorCount count) {
  const auto identity = store_identity(path);
  if (!identity) return;
  file_writer().ask(vector_file_path(path), std::move(vectors), VectorFileKey{*identity, generation, count});
}

// `from` with the rows of `change` removed and added, or none when the change does not fit it.
std::shared_ptr<const VectorSnapshot> apply_change(const VectorSnapshot& from, const VectorChange& change) {
  auto next = std::make_shared<VectorSnapshot>(from);
  for (const int64_t rowid : change.removed) {
    // Parts hold rising rowids, and each part's are above those of the parts before it.
    auto part = std::upper_bound(next->parts.begin(), next->parts.end(), rowid,
                                 [](int64_t id, const auto& p) { return id < p->rows.front().rowid; });
    if (part == next->parts.begin()) return nullptr;
    --part;
    const auto& rows = (*part)->rows;
    auto row = std::lower_bound(rows.begin(), rows.end(), rowid,
                                [](const VectorPart::Row& r, int64_t id) { return r.rowid < id; });
    if (row == rows.end() || row->rowid != rowid) return nullptr;  // a row the copy left out, or never had
    const size_t p = static_cast<size_t>(part - next->parts.begin());
    auto flags = next->removed[p] ? std::make_shared<std::vector<uint8_t>>(*next->removed[p])
                                  : std::make_shared<std::vector<uint8_t>>(rows.size(), 0);
    if ((*flags)[row - rows.begin()]) return nullptr;
    (*flags)[row - rows.begin()] = 1;
    next->removed[p] = std::move(flags);
  }
  int64_t last = change.last_rowid_left;
  PartBuilder builder(change.added.size());
  size_t kept = 0;
  for (const VectorChange::Added& added : change.added) {
    if (added.rowid <= last) return nullptr;  // not after every row left: the store's order is not the copy's
    last = added.rowid;
    if (added.vector.empty()) continue;
    builder.add(added.rowid, added.chunk_id, added.document_id, added.vector.data(), added.vector.size(), false);
    ++kept;
  }
  if (kept > 0) {
    next->parts.push_back(builder.finish());
    next->removed.emplace_back();
  }
  // A part mostly removed is copied without its removed rows, so that removals and imports again and again do not
  // keep dead vectors in memory.
  for (size_t p = 0; p < next->parts.size(); ++p) {
    if (!next->removed[p]) continue;
    const auto& flags = *next->removed[p];
    const size_t dead = static_cast<size_t>(std::count(flags.begin(), flags.end(), uint8_t{1}));
    if (dead * 2 < flags.size()) continue;
    const VectorPart& old = *next->parts[p];
    PartBuilder live(flags.size() - dead);
    for (size_t r = 0; r < old.rows.size(); ++r) {
      if (flags[r]) continue;
      const VectorPart::Row& row = old.rows[r];
      live.add(row.rowid, old.chunk_id(row), old.document_id(row), old.values.data() + row.offset, row.length, false);
    }
    next->parts[p] = live.finish();
    next->removed[p].reset();
  }
  std::vector<std::shared_ptr<const VectorPart>> parts;
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> removed;
  for (size_t p = 0; p < next->parts.size(); ++p) {
    if (next->parts[p]->rows.empty()) continue;
    parts.push_back(std::move(next->parts[p]));
    removed.push_back(std::move(next->removed[p]));
  }
  next->parts = std::move(parts);
  next->removed = std::move(removed);
  return next;
}

}  // namespace

size_t VectorPart::bytes() const {
  size_t n = sizeof(*this) + storage_bytes;
  for (const std::string& d : documents) n += sizeof(d) + d.capacity();
  return n;
}

bool VectorSnapshot::mapped() const {
  return std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p->mapped; });
}

size_t VectorSnapshot::bytes() const {
  size_t n = sizeof(*this);
  for (size_t p = 0; p < parts.size(); ++p) {
    n += parts[p]->bytes();
    if (removed[p]) n += removed[p]->capacity();
  }
  return n;
}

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

void stored_vectors_changed() { writes.fetch_add(1); }

Result<VectorCount> count_stored_vectors(db::Connection& conn, bool with_rows) {
  auto stmt = conn.prepare(with_rows ? "SELECT COUNT(*), COALESCE(MAX(rowid), 0) FROM chunk_embeddings"
                                     : "SELECT 0, COALESCE((SELECT MAX(rowid) FROM chunk_embeddings), 0)");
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
  key.count = count;
  key.stored_generation = read_vector_generation(conn);
  Cache& c = cache();
  {
    std::lock_guard lock(c.mu);
    if (c.snapshot && c.key == key) return c.snapshot;
  }
  std::shared_ptr<const VectorSnapshot> snapshot;
  if (key.stored_generation) {
    if (const auto identity = store_identity(path)) {
      snapshot = map_vector_file(vector_file_path(path), VectorFileKey{*identity, *key.stored_generation, count});
    }
  }
  if (!snapshot) {
    VectorCount seen;
    auto read = read_snapshot(conn, path, count, seen);
    if (!read) return read;
    snapshot = *read;
    // The counter read again after the read: unchanged, no vector was written while the store was read, so the copy
    // is the store at that counter and may be kept in the file; otherwise the copy is read anew next time.
    const std::optional<int64_t> after = read_vector_generation(conn);
    if (key.stored_generation && after == key.stored_generation && seen == count) {
      ask_for_file(path, snapshot, *key.stored_generation, count);
    } else {
      key.stored_generation.reset();
    }
  }
  std::lock_guard lock(c.mu);
  c.key = std::move(key);
  c.snapshot = snapshot;
  return snapshot;
}

void stored_vectors_written(const fs::path& path, VectorChange change) {
  Cache& c = cache();
  std::lock_guard lock(c.mu);
  const bool current =
      c.snapshot && c.key.path == path.string() && c.key.generation == writes.load() && c.key.count == change.before &&
      change.before.rows - static_cast<int64_t>(change.removed.size()) + static_cast<int64_t>(change.added.size()) ==
          change.after.rows &&
      change.after.last_rowid == (change.added.empty() ? change.last_rowid_left : change.added.back().rowid) &&
      c.key.stored_generation == change.generation_before;
  std::shared_ptr<const VectorSnapshot> next = current ? apply_change(*c.snapshot, change) : nullptr;
  if (!next) {
    stored_vectors_changed();
    return;
  }
  c.snapshot = std::move(next);
  c.key.count = change.after;
  c.key.store = stamp_of(c.key.path);
  c.key.stored_generation = change.generation_after;
  if (change.generation_after) ask_for_file(path, c.snapshot, *change.generation_after, change.after);
}

void wait_for_vector_file() { file_writer().wait(); }

}  // namespace sokara::assistant

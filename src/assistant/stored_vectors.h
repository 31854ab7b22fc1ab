// The embedding vectors of a document index, held in memory so that a question scores them in one pass over one
// array per part instead of reading every row of the store again. The copy is read anew whenever the index file has
// changed on disk, the number of stored vectors, their highest rowid or their write counter (read_vector_generation)
// differs, or this process has written vectors since in a way it did not report; a write this process reports (the
// vectors one document import or removal took out and put in) is applied to the copy in memory, the other vectors
// are not read again. Reading anew first tries the snapshot file beside the index (vector_file.h), used only when it
// was written for the store as it stands (same file, write counter and count); otherwise the store is read, a large
// one split by rowid over a few connections read side by side, and the file is written again in the background
// whenever the copy is built or changed at a known write counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::assistant {

// A run of decoded vectors in the order of their rowids; rows whose BLOB is empty or not a multiple of 4 bytes long
// are left out. Ids are kept once each (chunk ids in one text, document ids in a table), so that the rows beside the
// vectors take a few dozen bytes each. The rows, the vectors and the chunk ids are views of `storage`: the part's
// own arrays, or a snapshot file mapped into memory.
struct VectorPart {
  // 28 bytes: a part keeps the chunk ids of its rows one after another in their order, so a row's id ends where the
  // next row's begins, and the rowid is not padded to 8 bytes.
  struct __attribute__((packed, aligned(4))) Row {
    int64_t rowid = 0;
    uint32_t offset = 0;    // into `values`
    uint32_t length = 0;    // components
    uint32_t chunk_at = 0;  // into `chunk_ids`, not below the row before's
    uint32_t document = 0;  // into `documents`
    float norm = 0;         // Euclidean, as cosine_of takes it
  };
  std::span<const Row> rows;
  std::span<const float> values;
  std::string_view chunk_ids;
  std::vector<std::string> documents;
  std::shared_ptr<const void> storage;
  size_t storage_bytes = 0;  // what `storage` holds
  bool mapped = false;       // `storage` is a snapshot file

  // The chunk id of `row`, one of `rows`.
  std::string_view chunk_id(const Row& row) const {
    const size_t next = static_cast<size_t>(&row - rows.data()) + 1;
    const size_t end = next < rows.size() ? rows[next].chunk_at : chunk_ids.size();
    return chunk_ids.substr(row.chunk_at, end - row.chunk_at);
  }
  const std::string& document_id(const Row& row) const { return documents[row.document]; }
  // Bytes held, for the benchmark's report.
  size_t bytes() const;
};

// The vectors of one index in the store's order: its parts in turn, without the rows marked removed. Parts are
// shared between the copies that follow one another, so a change copies only the marks of the parts it touches.
struct VectorSnapshot {
  std::vector<std::shared_ptr<const VectorPart>> parts;
  // One per part: none when no row of it is removed, else a flag per row (1: removed).
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> removed;
  size_t bytes() const;
  // Whether any part is a mapped snapshot file.
  bool mapped() const;
};

// How many vectors the store holds, and the highest rowid among them: what a reader asks before it reads them.
// Without `with_rows` only the rowid is read (rows stay 0), which takes no pass over the store.
struct VectorCount {
  int64_t rows = 0;
  int64_t last_rowid = 0;
  bool operator==(const VectorCount&) const = default;
};
Result<VectorCount> count_stored_vectors(db::Connection& conn, bool with_rows = true);

// The vectors of the index at `path`, read through `conn` (an open connection to that file; a large store is read
// with a few more connections opened for the read) when the copy in memory is missing or out of date; `count` is
// what count_stored_vectors just gave on `conn`. Fails only when the store cannot be read.
Result<std::shared_ptr<const VectorSnapshot>> stored_vectors(db::Connection& conn, const std::filesystem::path& path,
                                                             VectorCount count);

// What one write of this process did to the vectors of one index, gathered inside its transaction: the count and
// the write counter before it, the rowids it deleted, the highest rowid left after those deletions, and the rows it
// inserted after them, in the order inserted, with the count and the write counter after it. The writer hands it
// over once the transaction has committed.
struct VectorChange {
  struct Added {
    int64_t rowid = 0;
    std::string chunk_id;
    std::string document_id;
    std::vector<float> vector;
  };
  VectorCount before;
  std::vector<int64_t> removed;
  int64_t last_rowid_left = 0;
  std::vector<Added> added;
  VectorCount after;
  std::optional<int64_t> generation_before;
  std::optional<int64_t> generation_after;
};

// Applies a committed change to the copy of `path` in memory when that copy was the store as it stood just before
// the change and the change accounts for every row (a row inserted below one that stays, say, does not); otherwise
// the copy is read anew at the next question.
void stored_vectors_written(const std::filesystem::path& path, VectorChange change);

// The dot product of two vectors of `n` components in single precision, summed in eight interleaved parts so that
// the compiler can use vector instructions; every use sums in the same order, so equal inputs give equal results.
float dot_product(const float* a, const float* b, size_t n);

// `dot` / (`norm_a` * `norm_b`), or 0 when that product is not above 2^-23.
float cosine_of(float dot, float norm_a, float norm_b);

// Says that this process has just changed stored vectors, so that every copy is read anew (what
// stored_vectors_written says of a change it cannot apply).
void stored_vectors_changed();

// Waits until the snapshot file asked for last has been written (or its writing given up). For tests and
// benchmarks, which look at the file: the program itself never waits for it.
void wait_for_vector_file();

}  // namespace sokara::assistant

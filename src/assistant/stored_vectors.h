// The embedding vectors of a document index, held in memory so that a question scores them in one pass over one
// array instead of reading every row of the store again. The copy is read anew whenever the index file has changed
// on disk, the number of stored vectors or their highest rowid differs, or this process has written vectors since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::assistant {

// The decoded vectors of one index, in the order the store gave its rows; rows whose BLOB is empty or not a
// multiple of 4 bytes long are left out.
struct VectorSnapshot {
  struct Row {
    std::string chunk_id;
    std::string document_id;
    size_t offset = 0;  // into `values`
    size_t length = 0;  // components
    float norm = 0;     // Euclidean, as cosine_of takes it
  };
  std::vector<Row> rows;
  std::vector<float> values;
};

// How many vectors the store holds, and the highest rowid among them: what a reader asks before it reads them.
struct VectorCount {
  int64_t rows = 0;
  int64_t last_rowid = 0;
};
Result<VectorCount> count_stored_vectors(db::Connection& conn);

// The vectors of the index at `path`, read through `conn` (an open connection to that file) when the copy in memory
// is missing or out of date; `count` is what count_stored_vectors just gave on `conn`. Fails only when the store
// cannot be read.
Result<std::shared_ptr<const VectorSnapshot>> stored_vectors(db::Connection& conn, const std::filesystem::path& path,
                                                             VectorCount count);

// The dot product of two vectors of `n` components in single precision, summed in eight interleaved parts so that
// the compiler can use vector instructions; every use sums in the same order, so equal inputs give equal results.
float dot_product(const float* a, const float* b, size_t n);

// `dot` / (`norm_a` * `norm_b`), or 0 when that product is not above 2^-23.
float cosine_of(float dot, float norm_a, float norm_b);

// Says that this process has just changed stored vectors, so that every copy is read anew.
void stored_vectors_changed();

// The vector of a stored BLOB: 4 little-endian bytes per component; false unless its length is a positive multiple
// of 4.
bool decode_vector(std::string_view blob, std::vector<float>& out);

}  // namespace sokara::assistant

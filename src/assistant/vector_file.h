// The decoded vectors of a document index kept in a file of our own beside it, so that a process starting anew maps
// them into memory instead of reading every row of the store: written whole under a temporary name and renamed into
// place (never changed in place), readable by the owner only, and used only when its header names the store as it
// stands (the same file, write counter and count). The file is read as outside input: its header, sizes, every row's
// offsets and a check over all of its bytes are verified before anything of it is used; a file that fails any of it
// is not used.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "assistant/stored_vectors.h"
#include "assistant/workspace.h"
#include "core/result.h"

namespace sokara::assistant {

// What a snapshot file was written for: the store file, its write counter and its count of vectors.
struct VectorFileKey {
  StoreIdentity store;
  int64_t generation = 0;
  VectorCount count;
  bool operator==(const VectorFileKey&) const = default;
};

// The snapshot file of the index at `index`: "<stem>.vectors" in the same folder.
std::filesystem::path vector_file_path(const std::filesystem::path& index);

// Writes the rows of `vectors` (those not marked removed, in order) as the snapshot file `file` for `key`, replacing
// the one there. Gives up, leaving the file there as it was, when `give_up` becomes true (a Cancelled error). Any
// other error is the system's text.
Status write_vector_file(const std::filesystem::path& file, const VectorSnapshot& vectors, const VectorFileKey& key,
                         const std::atomic<bool>& give_up);

// The vectors of the snapshot file `file` as one mapped part, or none when the file is missing, was written for
// another key, or is damaged in any way (short, long, a wrong header, a size or offset out of bounds, rowids out of
// order, a byte changed). The mapping lasts as long as a part refers to it; the file must not be cut short in place
// while it is mapped (this program never does).
std::shared_ptr<const VectorSnapshot> map_vector_file(const std::filesystem::path& file, const VectorFileKey& key);

}  // namespace sokara::assistant

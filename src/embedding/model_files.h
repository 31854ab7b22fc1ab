// The model's files in its cache folder and how they get there. The on-disk test reads only the folder's listing;
// a download goes into a temporary sub-folder, is checked against the sizes and hashes the model hub lists, and
// only then takes its final names, so a partial or damaged download never counts as on disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::embedding {

// Where the model is downloaded from: the hub's base address (scheme and host, no trailing "/"), the revision of
// the model's repository, and, for test stand-ins only, the certificate authorities to trust.
struct ModelHub {
  std::string base_url;
  std::string revision = "main";
  std::string ca_file;
};

// One file the pipeline reads: its path in the hub's repository, its name in the cache folder, and the largest
// size accepted from the hub's listing.
struct ModelFile {
  std::string_view hub_path;
  std::string_view local_name;
  uint64_t max_bytes;
};
// In the order they are put in place: the network last, so that its presence means a complete set.
inline constexpr ModelFile kModelFiles[] = {
    {"tokenizer.json", "tokenizer.json", uint64_t{64} << 20},
    {"onnx/model.onnx", "model.onnx", uint64_t{2} << 30},
};

// True when the folder `cache_dir` exists and lists, directly inside it, an entry larger than 1,000,000 bytes (by
// the size its listing reports; sub-folders are not entered). Never fails: anything unreadable counts as absent.
bool model_files_on_disk(const std::filesystem::path& cache_dir);

struct DownloadProgress {
  std::string_view file;  // the name in the cache folder
  uint64_t received = 0;
  uint64_t total = 0;
};

struct DownloadControl {
  // Called as bytes arrive, at most once per whole percent of a file, and at its end.
  std::function<void(const DownloadProgress&)> on_progress;
  // Set to stop a download under way; the fetch then fails and leaves nothing.
  const std::atomic<bool>* cancelled = nullptr;
};

// Text of a fetch stopped through DownloadControl::cancelled.
inline constexpr std::string_view kDownloadCancelled = "đã huỷ tải mô hình";

// Gives the cache folder (made with its parents when missing) every file of kModelFiles it lacks, downloaded from
// `hub`: the hub's listing names each file's size and hash (SHA-256 of a large file, the Git object id of a small one);
// each file streams into a temporary sub-folder, and is refused when it is cut short, longer, or of another hash. Only
// when all arrived whole are they renamed into place, the network last. The sub-folder is removed in every case, and
// those that killed processes left are removed first. The error names the file and what went wrong.
Status fetch_model_files(const ModelHub& hub, const std::filesystem::path& cache_dir, const DownloadControl& control);

}  // namespace sokara::embedding

// The process's local embedding model: one instance behind one blocking lock, created on first use (downloading
// the model into its cache folder when the folder lacks it), then kept for the life of the process. All embedding
// is serialised by that lock, which is also held through the creation, so a second caller waits for the first
// load and then finds the model ready. Texts are embedded as a question ("query: ") or as passages ("passage: ")
// into unit-length vectors of 384 floats. A missing runtime, model or hub is an error text, never a crash.
//
// Errors are the texts the document assistant shows or logs as they are: "embedder lock poisoned" after a thread
// failed while holding the lock, "Không khởi tạo multilingual-e5-small: " and the cause when the model cannot be
// created, "embed query thất bại: " / "embed passages thất bại: " and the cause when embedding fails.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/install_settings.h"
#include "core/result.h"
#include "core/task_pool.h"
#include "embedding/model_files.h"
#include "embedding/pipeline.h"
#include "records/fields.h"

namespace sokara::embedding {

// The status the commands report; its keys are in ascending order.
struct RagEmbedStatus {
  std::string cache_dir;
  int64_t dim = 0;
  bool loaded_in_memory = false;
  std::string model_id;
  bool ready_on_disk = false;
  static constexpr const char* kRecordName = "RagEmbedStatus";
  static auto fields() {
    return std::make_tuple(records::field("cache_dir", &RagEmbedStatus::cache_dir),
                           records::field("dim", &RagEmbedStatus::dim),
                           records::field("loaded_in_memory", &RagEmbedStatus::loaded_in_memory),
                           records::field("model_id", &RagEmbedStatus::model_id),
                           records::field("ready_on_disk", &RagEmbedStatus::ready_on_disk));
  }
};

// Whether the model's files are in the cache folder of `data_dir` (see model_files_on_disk); never loads them.
bool embed_model_on_disk(const std::filesystem::path& data_dir);

// How the real pipeline is made: where the model comes from, which ONNX Runtime libraries to try, how many
// threads the network may use, and who hears of download progress (by default the log).
struct EmbedderOptions {
  ModelHub hub;
  std::vector<std::string> runtime_libraries;
  int threads = 0;
  std::function<void(const DownloadProgress&)> on_progress;
};

// The options of the installation: the hub and runtime library from its settings (`model_hub_url`,
// `onnxruntime_library`; without the latter, the library this build was set up with, then the system's).
EmbedderOptions embedder_options(const InstallSettings& settings);

// Makes a pipeline from the cache folder, downloading what is missing; `cancelled` stops a download.
using PipelineFactory = std::function<Result<std::unique_ptr<EmbeddingPipeline>>(const std::filesystem::path& cache_dir,
                                                                                 const std::atomic<bool>& cancelled)>;

// The real factory: the ONNX Runtime library first (so a machine without it downloads nothing), then the files,
// then the tokenizer and the network.
PipelineFactory onnx_pipeline_factory(EmbedderOptions options);

class EmbeddingModel {
 public:
  explicit EmbeddingModel(PipelineFactory factory);

  // Creates the instance when the slot is empty: the cache folder with its parents, then the pipeline. A failed
  // creation leaves the slot empty and the next call tries again, download included.
  Status ensure_embedder(const std::filesystem::path& data_dir);

  // The vector of "query: " and the trimmed text.
  Result<std::vector<float>> embed_query(const std::filesystem::path& data_dir, std::string_view text);

  // One vector per text ("passage: " and the trimmed text), in order, from one call of the pipeline. An empty
  // list gives an empty list without loading or locking anything.
  Result<std::vector<std::vector<float>>> embed_passages(const std::filesystem::path& data_dir,
                                                         const std::vector<std::string>& texts);

  // Whether the slot holds an instance (false once the lock is poisoned); waits for the lock.
  bool loaded_in_memory();

  // The status: the cache folder, 384, whether loaded, the model id, and the on-disk test. Never fails.
  RagEmbedStatus embed_status(const std::filesystem::path& data_dir);

  // Stops a download under way; the creation then fails with kDownloadCancelled. No effect otherwise.
  void cancel_download();

 private:
  // Holds the lock; marks it poisoned when the holder leaves by an exception.
  class Guard;

  PipelineFactory factory_;
  std::mutex mu_;
  bool poisoned_ = false;
  std::unique_ptr<EmbeddingPipeline> slot_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> creating_{false};
};

// Loads `model` as a task on `pool` when its files are already in the cache folder of `data_dir` (it never downloads
// them), so that the first question finds it ready; a question that comes during the load waits for it, as it would
// have waited for its own. A failed load is logged, and the next use tries again.
void preload_when_on_disk(EmbeddingModel& model, const std::filesystem::path& data_dir, TaskPool& pool);

// The process's one model, created on first use with the options of `settings` (later calls get the same one).
EmbeddingModel& process_embedding_model(const InstallSettings& settings);

}  // namespace sokara::embedding

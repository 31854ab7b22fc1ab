/*
 * Owns the lazily created embedding pipeline and serialises its use. Each embedding call first
 * makes sure that the pipeline exists, then takes the lock again to run it on the prefixed texts.
 * The factory that builds it loads the runtime, fetches the files and opens the network, in that
 * order. Cancelling works through two atomics outside the lock, because the lock is held for the
 * whole creation.
 */
#include "embedding/embedder.h"

#include <fmt/format.h>

#include <exception>

#include "core/fs.h"
#include "core/log.h"
#include "core/utf8.h"
#include "embedding/model.h"
#include "embedding/onnx_pipeline.h"
#include "embedding/onnx_runtime.h"

namespace sokara::embedding {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPoisoned = "embedder lock poisoned";
constexpr std::string_view kNotReady = "embedder chưa sẵn sàng";

// The text is trimmed before the prefix goes on, so "  abc " with "query: " becomes "query: abc".
std::string with_prefix(std::string_view prefix, std::string_view text) {
  std::string input(prefix);
  input.append(trim_unicode_space(text));
  return input;
}

// The progress of a download in the log, every tenth.
void log_progress(const DownloadProgress& p) {
  // An unknown total of 0 counts as 100 percent, which avoids a division by zero. With 45 of 200
  // bytes the integer result is 22 and nothing is logged; 40 of 200 gives 20 and is.
  const uint64_t percent = p.total ? p.received * 100 / p.total : 100;
  if (percent % 10 != 0 && p.received != p.total) return;
  log_line("embedding",
           fmt::format("tải {}: {}% ({:.1f}/{:.1f} MB)", p.file, percent, p.received / 1e6, p.total / 1e6));
}

}  // namespace

fs::path embed_cache_dir(const fs::path& data_dir) { return data_dir / "models" / std::string(kModelName); }

bool embed_model_on_disk(const fs::path& data_dir) { return model_files_on_disk(embed_cache_dir(data_dir)); }

EmbedderOptions embedder_options(const InstallSettings& settings) {
  EmbedderOptions options;
  options.hub.base_url = settings.model_hub_url;
  if (!settings.onnxruntime_library.empty()) {
    // A configured library replaces the whole list, so there is no fallback to the others when it
    // does not load.
    options.runtime_libraries = {settings.onnxruntime_library};
  } else {
    options.runtime_libraries = {SOKARA_ONNXRUNTIME_LIBRARY, "libonnxruntime.so.1"};
  }
  return options;
}

PipelineFactory onnx_pipeline_factory(EmbedderOptions options) {
  return
      [options = std::move(options)](const fs::path& cache_dir,
                                     const std::atomic<bool>& cancelled) -> Result<std::unique_ptr<EmbeddingPipeline>> {
        auto runtime = OnnxRuntime::load(options.runtime_libraries);
        if (!runtime) return runtime.err();
        // The control carries a pointer to the caller's flag, not its value, so a cancel from
        // another thread is seen while the download runs.
        const DownloadControl control{options.on_progress ? options.on_progress : log_progress, &cancelled};
        if (auto fetched = fetch_model_files(options.hub, cache_dir, control); !fetched) return fetched.err();
        auto pipeline = OnnxPipeline::open(**runtime, cache_dir / "tokenizer.json", cache_dir / "model.onnx",
                                           {.intra_op_threads = options.threads});
        if (!pipeline) return pipeline.err();
        return std::unique_ptr<EmbeddingPipeline>(std::move(*pipeline));
      };
}

// Compares the number of exceptions in flight at entry and exit, so a guard created during an
// unrelated unwinding does not poison the model. The destructor's body runs before `lock_` is
// destroyed, so `poisoned_` is written while the mutex is still held.
class EmbeddingModel::Guard {
 public:
  explicit Guard(EmbeddingModel& model) : model_(model), lock_(model.mu_), exceptions_(std::uncaught_exceptions()) {}
  ~Guard() {
    if (std::uncaught_exceptions() > exceptions_) model_.poisoned_ = true;
  }

 private:
  EmbeddingModel& model_;
  std::lock_guard<std::mutex> lock_;
  int exceptions_;
};

EmbeddingModel::EmbeddingModel(PipelineFactory factory) : factory_(std::move(factory)) {}

Status EmbeddingModel::ensure_embedder(const fs::path& data_dir) {
  Guard guard(*this);
  if (poisoned_) return Err::failed(std::string(kPoisoned));
  if (slot_) return {};
  const fs::path cache_dir = embed_cache_dir(data_dir);
  if (auto made = create_private_folders(cache_dir); !made) return made.err();
  // The old cancel request is cleared before `creating_` is raised. In the other order, a cancel
  // arriving between the two stores would be erased.
  cancelled_ = false;
  creating_ = true;
  // Lowers the flag on every way out, an exception from the factory included. It is destroyed
  // before `guard`, so the flag is down before another caller can get the lock.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{creating_};
  auto pipeline = factory_(cache_dir, cancelled_);
  if (!pipeline) return Err::failed(fmt::format("Không khởi tạo {}: {}", kModelName, pipeline.error()));
  slot_ = std::move(*pipeline);
  return {};
}

Result<std::vector<float>> EmbeddingModel::embed_query(const fs::path& data_dir, std::string_view text) {
  const std::string input = with_prefix(kQueryPrefix, text);
  // This must come before the guard: ensure_embedder locks the same non-recursive mutex and
  // releases it on return. Another thread may poison the model in between, hence the repeated
  // checks below.
  if (auto ready = ensure_embedder(data_dir); !ready) return ready.err();
  Guard guard(*this);
  if (poisoned_) return Err::failed(std::string(kPoisoned));
  if (!slot_) return Err::failed(std::string(kNotReady));
  auto vectors = slot_->embed({input});
  if (!vectors) return Err::failed(fmt::format("embed query thất bại: {}", vectors.error()));
  if (vectors->empty()) return Err::failed("embed query không trả vector");
  // One input went in, so the last vector is the one for the question.
  return std::move(vectors->back());
}

Result<std::vector<std::vector<float>>> EmbeddingModel::embed_passages(const fs::path& data_dir,
                                                                       const std::vector<std::string>& texts) {
  if (texts.empty()) return std::vector<std::vector<float>>{};
  std::vector<std::string> inputs;
  inputs.reserve(texts.size());
  for (const std::string& text : texts) inputs.push_back(with_prefix(kPassagePrefix, text));
  if (auto ready = ensure_embedder(data_dir); !ready) return ready.err();
  Guard guard(*this);
  if (poisoned_) return Err::failed(std::string(kPoisoned));
  if (!slot_) return Err::failed(std::string(kNotReady));
  // The whole batch runs under one hold of the lock, so other callers wait until every passage is
  // done.
  auto vectors = slot_->embed(inputs);
  if (!vectors) return Err::failed(fmt::format("embed passages thất bại: {}", vectors.error()));
  return std::move(*vectors);
}

bool EmbeddingModel::loaded_in_memory() {
  Guard guard(*this);
  return !poisoned_ && slot_ != nullptr;
}

RagEmbedStatus EmbeddingModel::embed_status(const fs::path& data_dir) {
  RagEmbedStatus status;
  // This call takes and releases the lock itself, so the status waits for a running load or
  // embedding. The disk test below runs without the lock.
  status.loaded_in_memory = loaded_in_memory();
  status.cache_dir = embed_cache_dir(data_dir).string();
  status.dim = static_cast<int64_t>(kDimensions);
  status.model_id = std::string(kModelId);
  status.ready_on_disk = embed_model_on_disk(data_dir);
  return status;
}

void EmbeddingModel::cancel_download() {
  // Takes no lock on purpose: the creating thread holds it throughout the download, so waiting for
  // it would make the cancel come too late. The test of `creating_` ignores requests made while
  // nothing is being created.
  if (creating_) cancelled_ = true;
}

void preload_when_on_disk(EmbeddingModel& model, const fs::path& data_dir, TaskPool& pool) {
  if (!embed_model_on_disk(data_dir)) return;
  // The folder path is copied because the task may run after this function returns; `model` is
  // held by reference and must outlive the task.
  pool.submit([&model, data_dir] {
    if (auto loaded = model.ensure_embedder(data_dir); !loaded) log_line("embedding", loaded.error());
  });
}

// Initialisation of the local static is thread-safe, so concurrent first callers still get a
// single model.
EmbeddingModel& process_embedding_model(const InstallSettings& settings) {
  // Kept for the life of the process: the runtime's threads may outlive any orderly destruction at exit.
  static EmbeddingModel& model = *new EmbeddingModel(onnx_pipeline_factory(embedder_options(settings)));
  return model;
}

}  // namespace sokara::embedding

// The real text-embedding pipeline: the tokenizer.json and model.onnx of the model's cache folder, texts
// tokenised (cut to 512 tokens), grouped by length into padded batches, run through ONNX Runtime on the CPU, and
// mean-pooled under the mask into unit-length vectors.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "embedding/onnx_runtime.h"
#include "embedding/pipeline.h"
#include "embedding/tokenizer.h"

namespace sokara::embedding {

// Texts and padded tokens in one run of the network.
inline constexpr size_t kMaxBatchTexts = 32;
inline constexpr size_t kMaxBatchTokens = 8192;

class OnnxPipeline final : public EmbeddingPipeline {
 public:
  // Reads `tokenizer_json` and opens `model_onnx` with `runtime`. The error is the tokenizer's or the runtime's.
  static Result<std::unique_ptr<OnnxPipeline>> open(const OnnxRuntime& runtime,
                                                    const std::filesystem::path& tokenizer_json,
                                                    const std::filesystem::path& model_onnx,
                                                    const OnnxSession::Options& options);

  Result<std::vector<std::vector<float>>> embed(const std::vector<std::string>& texts) override;

  // Wall time spent inside the network since opening, for the benchmark's accounting of the rest.
  std::chrono::nanoseconds network_time() const { return session_.run_time(); }

  OnnxPipeline(Tokenizer tokenizer, OnnxSession session)
      : tokenizer_(std::move(tokenizer)), session_(std::move(session)) {}

 private:
  Tokenizer tokenizer_;
  OnnxSession session_;
};

}  // namespace sokara::embedding

// The text-embedding pipeline the model runs on: vectors for a list of texts, one per text and in order. The real
// one is the tokenizer and network of the model's cache folder (onnx_pipeline.h); tests put stand-ins in its place.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace sokara::embedding {

class EmbeddingPipeline {
 public:
  virtual ~EmbeddingPipeline() = default;
  // The vectors of `texts` (prefixes already added), in order. The error is the pipeline's own text.
  virtual Result<std::vector<std::vector<float>>> embed(const std::vector<std::string>& texts) = 0;
};

}  // namespace sokara::embedding

// What the document assistant asks of the local sentence-embedding model: whether its files are on disk, and
// vectors for one question or for the passages of a document. The model's own module implements it; while its
// files are not on disk, retrieval works on full text alone and indexing stores no vectors.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/install_settings.h"
#include "core/result.h"

namespace sokara::embedding {
class EmbeddingModel;
}

namespace sokara::assistant {

// The model's id in the index (`chunk_embeddings.model`) and the length of its vectors.
inline constexpr const char* kEmbeddingModel = "multilingual-e5-small";
inline constexpr int kEmbeddingDim = 384;

class Embedder {
 public:
  virtual ~Embedder() = default;
  // Whether the model's files are in its cache folder, without loading them.
  virtual bool model_on_disk() const = 0;
  // The vector of a question (the model's query form of `text`); loads the model on first use.
  virtual Result<std::vector<float>> embed_query(std::string_view text) = 0;
  // One vector per passage, in order; an empty list gives an empty list without loading the model.
  virtual Result<std::vector<std::vector<float>>> embed_passages(const std::vector<std::string>& texts) = 0;
};

// `model` (which must outlive the result) seen through this interface, for `data_dir`'s cache.
std::shared_ptr<Embedder> model_embedder(embedding::EmbeddingModel& model, const std::filesystem::path& data_dir);

// The process's one embedding model (src/embedding) with the installation's settings, for `data_dir`'s cache.
std::shared_ptr<Embedder> local_embedder(const InstallSettings& settings, const std::filesystem::path& data_dir);

}  // namespace sokara::assistant

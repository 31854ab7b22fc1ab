/*
 * Adapts the embedding model to the assistant's interface by pairing a borrowed model with one
 * data folder and passing that folder along on each call, so adapters for different folders can
 * share a model.
 */
#include "assistant/embedder.h"

#include "embedding/embedder.h"

namespace sokara::assistant {
namespace {

// A model seen through the assistant's interface, bound to one data folder.
class ModelEmbedder final : public Embedder {
 public:
  ModelEmbedder(embedding::EmbeddingModel& model, std::filesystem::path data_dir)
      : model_(model), data_dir_(std::move(data_dir)) {}

  bool model_on_disk() const override { return embedding::embed_model_on_disk(data_dir_); }

  Result<std::vector<float>> embed_query(std::string_view text) override { return model_.embed_query(data_dir_, text); }

  Result<std::vector<std::vector<float>>> embed_passages(const std::vector<std::string>& texts) override {
    return model_.embed_passages(data_dir_, texts);
  }

 private:
  // Not owned: the shared_ptr handed out keeps the adapter alive, not the model.
  embedding::EmbeddingModel& model_;
  std::filesystem::path data_dir_;
};

}  // namespace

std::shared_ptr<Embedder> model_embedder(embedding::EmbeddingModel& model, const std::filesystem::path& data_dir) {
  return std::make_shared<ModelEmbedder>(model, data_dir);
}

std::shared_ptr<Embedder> local_embedder(const InstallSettings& settings, const std::filesystem::path& data_dir) {
  // Each call makes a new adapter; the model comes from process_embedding_model.
  return model_embedder(embedding::process_embedding_model(settings), data_dir);
}

}  // namespace sokara::assistant

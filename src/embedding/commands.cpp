/*
 * Wraps the embedding model's status and its loading in API replies, with the load handed to the
 * blocking pool.
 */
#include "embedding/commands.h"

#include "records/fields.h"

namespace sokara::embedding {

records::ApiReply<RagEmbedStatus> rag_embed_status(EmbeddingModel& model, const std::filesystem::path& data_dir) {
  return records::api_ok_record(model.embed_status(data_dir));
}

Result<records::ApiReply<RagEmbedStatus>> rag_embed_ensure_model(EmbeddingModel& model, Runtime& runtime,
                                                                 const std::filesystem::path& data_dir) {
  // The task copies `data_dir` but only refers to `model`, which must therefore stay alive until
  // the task ends.
  const Status loaded = run_blocking(runtime, [&model, data_dir] { return model.ensure_embedder(data_dir); });
  if (!loaded) return loaded.err();
  return records::api_ok_record(model.embed_status(data_dir),
                                std::string("Đã sẵn sàng multilingual-e5-small (tải về cache nếu chưa có)"));
}

}  // namespace sokara::embedding

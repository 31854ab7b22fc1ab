// The bodies of the embedding model's two commands; the document assistant's command table declares them.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "core/task_pool.h"
#include "embedding/embedder.h"
#include "records/fields.h"

namespace sokara::embedding {

// `rag_embed_status`: the success envelope with the model's status.
records::ApiReply<RagEmbedStatus> rag_embed_status(EmbeddingModel& model, const std::filesystem::path& data_dir);

// `rag_embed_ensure_model`: loads the model on the blocking pool (downloading it first when needed) and answers
// with the status after the load and "Đã sẵn sàng multilingual-e5-small (tải về cache nếu chưa có)"; a failed
// load rejects the call with its text.
Result<records::ApiReply<RagEmbedStatus>> rag_embed_ensure_model(EmbeddingModel& model, Runtime& runtime,
                                                                 const std::filesystem::path& data_dir);

}  // namespace sokara::embedding

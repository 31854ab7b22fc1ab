#include "assistant/embedder.h"

#include "core/app_handle.h"

namespace sokara::assistant {

// The local model is not part of this build yet: retrieval ranks by full text only and indexing stores no vectors.
std::shared_ptr<Embedder> local_embedder(const AppHandle&) { return nullptr; }

}  // namespace sokara::assistant

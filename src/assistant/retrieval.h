// The body of a question to the backend, with local context: the passages of the user's own documents found by a
// hybrid search of the document index (full text, and exact cosine over the stored vectors when the local model is
// on disk), fused by reciprocal rank, masked by the privacy mode and cut to a budget of 12,000 bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assistant/answer_records.h"
#include "assistant/embedder.h"
#include "assistant/records.h"
#include "assistant/workspace.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/result.h"

namespace sokara::assistant {

inline constexpr size_t kContextChunks = 10;
inline constexpr size_t kContextBudgetBytes = 12'000;

// The full-text expression of a question: its words (runs of letters, digits, "_" and U+00C0..U+024F) of at least
// two characters, the first 12, each in double quotes, joined by " OR "; none when no word is left. Words such as
// AND or NOT stay quoted terms, so the expression is always valid.
std::optional<std::string> fts_match_query(std::string_view text);

// The privacy mode of a question or an import that names none.
inline constexpr const char* kDefaultPrivacyMode = "private_mask";

// `text` with the digits of every run of 9 or more ASCII digits replaced by "*", a run taken with the groups of 3 or 4
// digits that continue it, each after one blank, or each after one dot ("1903 5678 9012", "0912.345.678"; the
// separators stay).
std::string mask_long_digits(std::string_view text);

// Reciprocal-rank fusion: each id scores 1 / (rank + k + 1) per list it stands in (rank from 0), in single
// precision; best first.
std::vector<std::pair<std::string, float>> rrf_fuse(const std::vector<std::vector<std::string>>& lists, float k);

// Up to `wanted` (clamped to 1..10) passages of the document index of `data_dir` for the trimmed question, best
// first, limited to `attached` documents when any are given. No index file: none (and none is created). A failed
// full-text query fails; anything wrong on the vector side only leaves the vectors out. The index is read through
// `pools` when given (see docs_index_pool).
Result<std::vector<RagContextChunk>> retrieve_local_context(const std::filesystem::path& data_dir,
                                                            const std::string& question,
                                                            const std::vector<std::string>& attached, size_t wanted,
                                                            Embedder* embedder, DocsIndexPools* pools = nullptr);

// The JSON body of a question (its keys in ascending order): the trimmed question, the caller's choices with their
// defaults, `save_history` false and `local_context` (none under "strict_local"; texts and titles masked under
// "private_mask").
// Never fails: a failed retrieval sends no context.
Json build_rag_request(const std::filesystem::path& data_dir, const Clock& clock, Embedder* embedder,
                       const RagQueryParams& params, const std::string& session_id,
                       const std::vector<std::string>& attached, DocsIndexPools* pools = nullptr);

}  // namespace sokara::assistant

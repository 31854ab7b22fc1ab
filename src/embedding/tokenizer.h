// The tokenizer of the embedding model, read from its `tokenizer.json`: the SentencePiece-style layout only
// (a Unigram model; the precompiled character map, replacements and stripping as normaliser; the Metaspace
// pre-tokeniser; the sentence marks of a template or of the RoBERTa/BERT processors). A file of any other layout
// is refused with a text that names the part not supported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace sokara::embedding {

// Token rows ready for the network: `rows` x `columns` values each, row-major, padded to the longest row.
struct TokenBatch {
  size_t rows = 0;
  size_t columns = 0;
  std::vector<int64_t> input_ids;
  std::vector<int64_t> attention_mask;  // 1 for a token, 0 for padding
  std::vector<int64_t> token_type_ids;  // all 0: one text per row
};

// The largest tokenizer.json read.
inline constexpr size_t kMaxTokenizerBytes = size_t{64} << 20;
// Bytes of one text the tokenizer looks at; the model reads 512 tokens at most, far fewer than this gives.
inline constexpr size_t kMaxTextBytes = size_t{1} << 20;

class Tokenizer {
 public:
  // Reads the text of a tokenizer.json. Errors name what is wrong or not supported, in Vietnamese.
  static Result<Tokenizer> from_json(std::string_view json_text);

  // The ids of `text` with the sentence marks, cut so that at most `max_tokens` remain (marks kept). Fails only
  // when a normaliser pattern exceeds its backtracking bound.
  Result<std::vector<int32_t>> encode(std::string_view text, size_t max_tokens) const;

  // The rows padded with the padding id to the longest one.
  TokenBatch pad(const std::vector<std::vector<int32_t>>& rows) const;

  int32_t vocabulary_size() const;
  int32_t pad_id() const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace sokara::embedding

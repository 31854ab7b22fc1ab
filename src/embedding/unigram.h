// The Unigram model of a SentencePiece tokenizer: a scored vocabulary of pieces and the segmentation of a word into
// the pieces whose scores add up highest (Viterbi), as SentencePiece itself segments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace sokara::embedding {

class UnigramModel {
 public:
  struct Piece {
    std::string text;
    double score = 0;
    bool matchable = true;  // false for marks such as "<s>", which text never produces
  };

  // The pieces in id order; `unk_id` is the id given to characters no piece covers. Empty or repeated pieces, or an
  // `unk_id` outside the vocabulary, are refused.
  static Result<UnigramModel> create(std::vector<Piece> pieces, int32_t unk_id);

  // Appends the ids of the best segmentation of `word` (normalised text). A character that no piece starts with
  // scores the lowest piece score less 10; consecutive such characters give one `unk_id`.
  void encode(std::string_view word, std::vector<int32_t>& out) const;

  int32_t size() const { return static_cast<int32_t>(scores_.size()); }
  // The id of the piece whose text is exactly `text`, or -1.
  int32_t find(std::string_view text) const;

 private:
  struct Node {
    uint32_t first_edge = 0;
    uint32_t edge_count = 0;
    int32_t piece = -1;
  };
  // The child of `node` along byte `c`, or 0 (the root is never a child).
  uint32_t child(uint32_t node, unsigned char c) const;

  std::vector<double> scores_;
  std::vector<Node> nodes_;
  std::vector<unsigned char> edge_labels_;
  std::vector<uint32_t> edge_targets_;
  uint32_t root_children_[256] = {};
  int32_t unk_id_ = 0;
  double unk_score_ = 0;
};

}  // namespace sokara::embedding

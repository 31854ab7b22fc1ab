/*
 * Builds a byte trie from a scored vocabulary and uses it to cut words into the pieces with the
 * highest total score. The factory checks and sorts the pieces, then lays the trie out in flat
 * arrays; both exact lookup and segmentation walk it one byte at a time. Segmentation runs forward
 * over byte positions, keeping the best way to reach each, then reads the path back from the end.
 * Its working table belongs to the calling thread, and the model itself does not change once
 * built.
 */
#include "embedding/unigram.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <numeric>

namespace sokara::embedding {

namespace {

// SentencePiece's penalty for a character that no piece covers.
constexpr double kUnknownPenalty = 10.0;

// Bytes of the UTF-8 character that starts with `lead`, as SentencePiece counts them (a stray byte counts one).
size_t char_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // Stray continuation bytes and leads from 0xF8 up count one, so malformed input still moves the
  // walk forward.
  return 1;
}

}  // namespace

Result<UnigramModel> UnigramModel::create(std::vector<Piece> pieces, int32_t unk_id) {
  if (pieces.empty()) return Err::invalid_input("từ vựng rỗng");
  if (pieces.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2))
    return Err::invalid_input("từ vựng quá lớn");
  if (unk_id < 0 || static_cast<size_t>(unk_id) >= pieces.size()) {
    return Err::invalid_input(fmt::format("unk_id {} nằm ngoài từ vựng", unk_id));
  }
  UnigramModel model;
  model.unk_id_ = unk_id;
  model.scores_.reserve(pieces.size());
  double min_score = std::numeric_limits<double>::max();
  std::vector<int32_t> order;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Pushed before the skip below, so scores_ stays indexed by id even for pieces that never
    // enter the trie.
    model.scores_.push_back(pieces[i].score);
    if (!pieces[i].matchable || static_cast<int32_t>(i) == unk_id) continue;
    if (pieces[i].text.empty()) return Err::invalid_input(fmt::format("mục {} của từ vựng rỗng", i));
    min_score = std::min(min_score, pieces[i].score);
    order.push_back(static_cast<int32_t>(i));
  }
  // With a lowest score of -12.5 an unknown character costs -22.5. With nothing matchable,
  // min_score is still the largest double, hence the 0.
  model.unk_score_ = (order.empty() ? 0.0 : min_score) - kUnknownPenalty;
  // std::string compares bytes as unsigned, the same order the binary search in child() relies on.
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return pieces[a].text < pieces[b].text; });
  for (size_t i = 1; i < order.size(); ++i) {
    if (pieces[order[i]].text == pieces[order[i - 1]].text) {
      return Err::invalid_input(fmt::format("từ vựng có mục lặp lại: \"{}\"", pieces[order[i]].text));
    }
  }

  // The trie is laid out breadth first: the children of a node are made together, so its edges are contiguous and
  // sorted by byte (the pieces are sorted). Each pending node owns the sorted range of pieces that share its prefix.
  struct Pending {
    uint32_t node;
    size_t lo, hi, depth;
  };
  model.nodes_.emplace_back();
  std::deque<Pending> queue{{0, 0, order.size(), 0}};
  while (!queue.empty()) {
    const Pending p = queue.front();
    queue.pop_front();
    size_t i = p.lo;
    // A piece that ends at this node sorts first in its range. Once it is taken, the rest are
    // longer than depth, so indexing text[depth] below is valid.
    if (i < p.hi && pieces[order[i]].text.size() == p.depth) model.nodes_[p.node].piece = order[i++];
    model.nodes_[p.node].first_edge = static_cast<uint32_t>(model.edge_labels_.size());
    while (i < p.hi) {
      const auto c = static_cast<unsigned char>(pieces[order[i]].text[p.depth]);
      size_t j = i;
      while (j < p.hi && static_cast<unsigned char>(pieces[order[j]].text[p.depth]) == c) ++j;
      const auto child = static_cast<uint32_t>(model.nodes_.size());
      // May move the whole array, which is why nodes are reached by index and no reference is held
      // across it.
      model.nodes_.emplace_back();
      model.edge_labels_.push_back(c);
      model.edge_targets_.push_back(child);
      ++model.nodes_[p.node].edge_count;
      if (p.node == 0) model.root_children_[c] = child;
      queue.push_back({child, i, j, p.depth + 1});
      i = j;
    }
  }
  return model;
}

uint32_t UnigramModel::child(uint32_t node, unsigned char c) const {
  if (node == 0) return root_children_[c];
  const Node& n = nodes_[node];
  const unsigned char* first = edge_labels_.data() + n.first_edge;
  const unsigned char* last = first + n.edge_count;
  const unsigned char* at = n.edge_count <= 8 ? std::find(first, last, c) : std::lower_bound(first, last, c);
  // lower_bound stops at the first label not below c, which may be a different byte.
  if (at == last || *at != c) return 0;
  return edge_targets_[n.first_edge + (at - first)];
}

int32_t UnigramModel::find(std::string_view text) const {
  uint32_t node = 0;
  for (char c : text) {
    node = child(node, static_cast<unsigned char>(c));
    // Must stop here: 0 is also the root, so going on would restart the match in mid-text.
    if (node == 0) return -1;
  }
  return node == 0 ? -1 : nodes_[node].piece;
}

// With "a" at -1, "b" at -2 and "ab" at -2.5, the word "ab" reaches position 2 as one piece for
// -2.5; "a" then "b" gives -3 and does not replace it.
void UnigramModel::encode(std::string_view word, std::vector<int32_t>& out) const {
  const size_t size = word.size();
  if (size == 0) return;
  struct Best {
    double score = 0;
    int64_t starts_at = -1;
    int32_t id = 0;
  };
  // Kept between calls on one thread: words are short and many.
  thread_local std::vector<Best> best;
  best.assign(size + 1, Best{});
  best[0].starts_at = 0;
  for (size_t start = 0; start < size; ++start) {
    if (best[start].starts_at < 0) continue;  // inside a character
    const double here = best[start].score;
    // Clipped so that a character cut off at the end of the word cannot index past the table.
    const size_t one_char = std::min(char_length(static_cast<unsigned char>(word[start])), size - start);
    bool single_char_piece = false;
    uint32_t node = 0;
    for (size_t end = start; end < size; ++end) {
      node = child(node, static_cast<unsigned char>(word[end]));
      if (node == 0) break;
      const int32_t id = nodes_[node].piece;
      if (id < 0) continue;
      const double score = here + scores_[id];
      Best& target = best[end + 1];
      if (target.starts_at < 0 || score > target.score) target = {score, static_cast<int64_t>(start), id};
      if (end + 1 - start == one_char) single_char_piece = true;
    }
    // This fallback makes the end of the current character reachable from every reached start, so
    // the last position is always reached and the way back is unbroken.
    if (!single_char_piece) {
      Best& target = best[start + one_char];
      const double score = here + unk_score_;
      if (target.starts_at < 0 || score > target.score) target = {score, static_cast<int64_t>(start), unk_id_};
    }
  }
  // Back from the end; consecutive unknown characters become one id.
  const size_t first = out.size();
  for (size_t end = size; end > 0;) {
    const Best& b = best[end];
    // The size test keeps an unknown id left in `out` by an earlier word from absorbing this
    // word's.
    if (!(b.id == unk_id_ && out.size() > first && out.back() == unk_id_)) out.push_back(b.id);
    end = static_cast<size_t>(b.starts_at);
  }
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

}  // namespace sokara::embedding

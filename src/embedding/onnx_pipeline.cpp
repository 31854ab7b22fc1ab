/*
 * Turns texts into one vector each, in the order given. open loads the tokenizer and the network;
 * embed then tokenises all the texts, sorts them by length, runs them batch by batch and pools
 * each batch's output before the next run. The first error ends the call, and no partial result is
 * returned.
 */
#include "embedding/onnx_pipeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "core/fs.h"
#include "embedding/model.h"
#include "embedding/pooling.h"

namespace sokara::embedding {

Result<std::unique_ptr<OnnxPipeline>> OnnxPipeline::open(const OnnxRuntime& runtime,
                                                         const std::filesystem::path& tokenizer_json,
                                                         const std::filesystem::path& model_onnx,
                                                         const OnnxSession::Options& options) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(tokenizer_json, ec);
  if (ec)
    return Err::failed(
        fmt::format("không đọc được {}: {}", tokenizer_json.filename().string(), errno_text(ec.value())));
  // Checked from the file's size, before the whole text is read into memory.
  if (size > kMaxTokenizerBytes) return Err::invalid_input("tokenizer.json vượt giới hạn 64 MB");
  auto text = read_file(tokenizer_json);
  if (!text) return Err::failed(fmt::format("không đọc được {}: {}", tokenizer_json.filename().string(), text.error()));
  auto tokenizer = Tokenizer::from_json(*text);
  if (!tokenizer) return tokenizer.err();
  auto session = OnnxSession::open(runtime, model_onnx, options);
  if (!session) return session.err();
  return std::make_unique<OnnxPipeline>(std::move(*tokenizer), std::move(*session));
}

Result<std::vector<std::vector<float>>> OnnxPipeline::embed(const std::vector<std::string>& texts) {
  std::vector<std::vector<int32_t>> ids;
  ids.reserve(texts.size());
  for (const std::string& text : texts) {
    auto encoded = tokenizer_.encode(text, kMaxTokens);
    if (!encoded) return encoded.err();
    ids.push_back(std::move(*encoded));
  }
  // Texts of similar length share a batch, so little of a batch is padding; the vectors go back in text order.
  std::vector<size_t> order(texts.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorts indexes, not texts: order[k] is the place in texts of the k-th shortest, counted from
  // zero.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ids[a].size() < ids[b].size(); });

  std::vector<std::vector<float>> vectors(texts.size());
  std::vector<std::vector<int32_t>> rows;
  for (size_t first = 0; first < order.size();) {
    rows.clear();
    size_t last = first;
    // Lengths ascend, so the next text would be the longest row and set the padded width. At 512
    // tokens each, 16 rows make 8,192 and fit, while a 17th would make 8,704. An empty batch takes
    // its first text whatever its length, so the loop always advances.
    while (last < order.size() && rows.size() < kMaxBatchTexts &&
           (rows.empty() || (rows.size() + 1) * ids[order[last]].size() <= kMaxBatchTokens)) {
      rows.push_back(std::move(ids[order[last]]));
      ++last;
    }
    const TokenBatch batch = tokenizer_.pad(rows);
    // The callback can't return an error, so a wrong width is carried out through this text.
    std::string width_error;
    auto ran = session_.run(batch, [&](const HiddenStates& states) {
      if (states.width != kDimensions) {
        width_error = fmt::format("mô hình trả vector {} chiều, cần {}", states.width, kDimensions);
        return;
      }
      // Row r of this batch belongs to text order[first + r].
      for (size_t r = 0; r < batch.rows; ++r)
        vectors[order[first + r]] = pool_row(states, batch.attention_mask.data(), r);
    });
    if (!ran) return ran.err();
    if (!width_error.empty()) return Err::failed(width_error);
    first = last;
  }
  return vectors;
}

}  // namespace sokara::embedding

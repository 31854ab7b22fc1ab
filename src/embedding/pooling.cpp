/*
 * Averages the hidden states of the unmasked tokens in one row and divides the mean by its
 * Euclidean length.
 */
#include "embedding/pooling.h"

#include <cmath>

namespace sokara::embedding {

std::vector<float> pool_row(const HiddenStates& states, const int64_t* mask, size_t row) {
  const size_t width = states.width;
  // Sums are kept in double, so rounding stays small over long rows.
  std::vector<double> sum(width, 0.0);
  size_t tokens = 0;
  const float* base = states.values + row * states.columns * width;
  const int64_t* row_mask = mask + row * states.columns;
  for (size_t c = 0; c < states.columns; ++c) {
    if (row_mask[c] == 0) continue;
    ++tokens;
    const float* state = base + c * width;
    for (size_t k = 0; k < width; ++k) sum[k] += state[k];
  }
  std::vector<float> out(width, 0.0f);
  if (tokens == 0) return out;
  double norm = 0;
  for (size_t k = 0; k < width; ++k) {
    sum[k] /= static_cast<double>(tokens);
    norm += sum[k] * sum[k];
  }
  norm = std::sqrt(norm);
  // Zeros are returned rather than dividing by zero or spreading NaN or infinity. Otherwise states
  // (1,2) and (5,6) have mean (3,4) and length 5, giving (0.6,0.8).
  if (norm == 0 || !std::isfinite(norm)) return out;
  for (size_t k = 0; k < width; ++k) out[k] = static_cast<float>(sum[k] / norm);
  return out;
}

}  // namespace sokara::embedding

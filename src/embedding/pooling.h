// One vector per text from a network's token states: the mean of the states of the text's own tokens (padding
// left out by the attention mask), scaled to unit length.
#pragma once

#include <cstdint>
#include <vector>

#include "embedding/onnx_runtime.h"

namespace sokara::embedding {

// The pooled, unit-length vector of row `row` of `states`, under `mask` (rows x columns, 1 for a token). A row
// without tokens, or whose mean is the zero vector, gives zeros.
std::vector<float> pool_row(const HiddenStates& states, const int64_t* mask, size_t row);

}  // namespace sokara::embedding

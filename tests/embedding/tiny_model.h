// The tiny model the test build makes (make_tiny_model.py), its reference results, and a model folder of it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/fs.h"
#include "core/json.h"
#include "support/result_assert.h"

namespace sokara::testing {

inline std::filesystem::path tiny_model_dir() { return SOKARA_TINY_MODEL_DIR; }

inline std::string tiny_file(const std::string& name) {
  auto bytes = read_file(tiny_model_dir() / name);
  return bytes ? *bytes : std::string();
}

// One reference case: its name, the text, what the reference gave (ids or a vector) and the whole entry.
struct ReferenceCase {
  std::string name;
  std::string text;
  Json result;
  Json entry;
};

// The cases of expected_ids.json ("ids") or expected_vectors.json ("vector").
inline std::vector<ReferenceCase> reference_cases(const std::string& file, const char* key) {
  Json doc;
  std::vector<ReferenceCase> cases;
  if (!parse_json(tiny_file(file), doc) || !doc.is_array()) return cases;
  for (const Json& c : doc) {
    std::string text = c["text"].get<std::string>();
    if (c.contains("text_base64")) text = *base64_decode(c["text_base64"].get<std::string>());
    cases.push_back({c["name"].get<std::string>(), std::move(text), c[key], c});
  }
  return cases;
}

inline const ReferenceCase& reference(const std::vector<ReferenceCase>& cases, const std::string& name) {
  for (const auto& c : cases) {
    if (c.name == name) return c;
  }
  static const ReferenceCase none;
  ADD_FAILURE() << "no reference case " << name;
  return none;
}

// Puts the tiny model's tokenizer.json and `model` (as model.onnx) into `cache_dir`.
inline void install_tiny_model(const std::filesystem::path& cache_dir, const std::string& model = "model.onnx") {
  std::filesystem::create_directories(cache_dir);
  ASSERT_OK(write_file_atomic(cache_dir / "tokenizer.json", tiny_file("tokenizer.json")));
  ASSERT_OK(write_file_atomic(cache_dir / "model.onnx", tiny_file(model)));
}

}  // namespace sokara::testing

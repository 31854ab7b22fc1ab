// ONNX Runtime through its C API, with the library loaded at run time: a machine without the library, or with one
// too old for the API this program is built against, gets an error value that names the library, never a crash.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "embedding/tokenizer.h"

namespace sokara::embedding {

// Tells every ONNX Runtime this process may load to collect and keep nothing: no telemetry, no device identifier
// under the user's cache folder, no debug log in the temporary folder. It changes the process's environment where
// it does not say so yet, so the program calls it once before it starts any thread; OnnxRuntime::load calls it
// again before it loads a library, for every other program that makes a runtime (benchmarks, tests). A runtime
// once loaded also has its events turned off.
void disable_runtime_telemetry();

class OnnxRuntime {
 public:
  // The runtime of the first of `candidates` that loads: a path, or a bare file name the system's loader looks up.
  // A library once loaded stays loaded, with one runtime environment, for the life of the process. The error
  // lists why each candidate failed.
  static Result<const OnnxRuntime*> load(const std::vector<std::string>& candidates);

  // The library's own version text ("1.30.0").
  std::string version() const;

  struct Impl;
  const Impl& impl() const { return *impl_; }
  explicit OnnxRuntime(std::unique_ptr<Impl> impl);
  ~OnnxRuntime();

 private:
  std::unique_ptr<Impl> impl_;
};

// The last hidden states of one batch: `rows` x `columns` x `width` floats, row-major.
struct HiddenStates {
  const float* values = nullptr;
  size_t rows = 0;
  size_t columns = 0;
  size_t width = 0;
};

// One network opened for inference on the CPU. Its inputs, by the names the network declares, are fed from a
// TokenBatch: `input_ids`, `attention_mask` and `token_type_ids`, each of 64-bit integers; a network that asks
// for anything else is refused when it is opened. Not for use by two threads at once.
class OnnxSession {
 public:
  struct Options {
    int intra_op_threads = 0;  // 0: the runtime's choice (the physical cores)
  };
  static Result<OnnxSession> open(const OnnxRuntime& runtime, const std::filesystem::path& model,
                                  const Options& options);

  OnnxSession(OnnxSession&&) noexcept;
  OnnxSession& operator=(OnnxSession&&) noexcept;
  ~OnnxSession();

  // Runs the network on `batch` and hands the states of its output `last_hidden_state` (else its first output) to
  // `use`, valid during the call. An output that is not rows x columns x width floats is an error.
  Status run(const TokenBatch& batch, const std::function<void(const HiddenStates&)>& use);

  // Wall time spent inside the runtime's Run since the session was opened.
  std::chrono::nanoseconds run_time() const { return run_time_; }

 private:
  struct Impl;
  explicit OnnxSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::chrono::nanoseconds run_time_{0};
};

}  // namespace sokara::embedding

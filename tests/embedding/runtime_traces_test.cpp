// A program that makes an ONNX Runtime of its own (a benchmark, a test) and never set up the process's environment
// as the application's start does: the runtime still leaves nothing behind in the temporary folder or under the
// user's cache folder. Alone in its program, so that the runtime is loaded here for the first time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "embedding/onnx_pipeline.h"
#include "embedding/onnx_runtime.h"
#include "embedding/tiny_model.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::embedding {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) out.push_back(e.path().string());
  return out;
}

TEST(OnnxRuntimeTraces, ARuntimeMadeOutsideTheApplicationKeepsNoLogAndNoDeviceIdentifier) {
  testing::TempDir dir;
  const fs::path temp = dir.path() / "tmp";
  const fs::path home = dir.path() / "home";
  fs::create_directories(temp);
  fs::create_directories(home);
  // Nothing has told the runtimes anything yet; where they would write is this test's own.
  ::unsetenv("ORT_DISABLE_TELEMETRY");
  ::unsetenv("ORT_TELEMETRY_DISABLED");
  ::setenv("TMPDIR", temp.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);

  // The runtime's own log would be named by this process's id; a file an older process of the same id left there
  // is not this run's, so the test looks only for one that appears or changes now.
  const fs::path shared_log = fs::path("/tmp") / ("mat-debug-" + std::to_string(::getpid()) + ".log");
  std::error_code none;
  const auto log_before = fs::last_write_time(shared_log, none);

  auto runtime = OnnxRuntime::load({SOKARA_ONNXRUNTIME_LIBRARY});
  ASSERT_OK(runtime);
  auto pipeline = OnnxPipeline::open(**runtime, testing::tiny_model_dir() / "tokenizer.json",
                                     testing::tiny_model_dir() / "model.onnx", {.intra_op_threads = 1});
  ASSERT_OK(pipeline);
  ASSERT_OK((*pipeline)->embed({"hóa đơn giá trị gia tăng"}));
  pipeline->reset();

  EXPECT_EQ(std::getenv("ORT_DISABLE_TELEMETRY"), std::string("1"));
  EXPECT_EQ(entries(temp), std::vector<std::string>{});
  EXPECT_EQ(entries(home), std::vector<std::string>{});
  std::error_code after;
  EXPECT_EQ(fs::last_write_time(shared_log, after), log_before) << shared_log;
}

}  // namespace
}  // namespace sokara::embedding

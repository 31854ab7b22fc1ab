#include "assistant/commands.h"

#include <gtest/gtest.h>

#include "db/app_state.h"
#include "embedding/tiny_model.h"
#include "support/command_runner.h"
#include "support/model_hub_stand_in.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

using testing::CommandRunner;
using testing::ModelHubStandIn;
using testing::TempDir;
using testing::tiny_file;

// The two commands as the front end calls them, on the process's one model: before any load nothing is in
// memory or on disk; the load downloads the model from the hub of the installation's settings; then both are.
TEST(EmbedCommands, StatusBeforeAndAfterTheLoad) {
  TempDir data;
  ModelHubStandIn hub;
  hub.put("tokenizer.json", tiny_file("tokenizer.json"), false);
  hub.put("onnx/model.onnx", tiny_file("model.onnx"), true);
  auto state = std::make_shared<AppState>();
  state->data_dir = data.path();
  InstallSettings settings;
  settings.model_hub_url = hub.url();
  settings.onnxruntime_library = SOKARA_ONNXRUNTIME_LIBRARY;
  CommandRunner runner(assistant::commands(), state, settings);

  const std::string cache = (data.path() / "models" / "multilingual-e5-small").string();
  const auto status = [&](bool loaded, bool on_disk) {
    return "{\"cache_dir\":\"" + cache + "\",\"dim\":384,\"loaded_in_memory\":" + (loaded ? "true" : "false") +
           ",\"model_id\":\"intfloat/multilingual-e5-small\",\"ready_on_disk\":" + (on_disk ? "true" : "false") + "}";
  };
  Reply before = runner.call("rag_embed_status");
  ASSERT_TRUE(before.resolved) << before.text;
  EXPECT_EQ(before.text, "{\"success\":true,\"data\":" + status(false, false) + ",\"error\":null,\"message\":null}");

  Reply loaded = runner.call("rag_embed_ensure_model");
  ASSERT_TRUE(loaded.resolved) << loaded.text;
  EXPECT_EQ(loaded.text, "{\"success\":true,\"data\":" + status(true, true) +
                             ",\"error\":null,\"message\":\"Đã sẵn sàng multilingual-e5-small (tải về cache nếu chưa "
                             "có)\"}");
  EXPECT_EQ(runner.call("rag_embed_status").text,
            "{\"success\":true,\"data\":" + status(true, true) + ",\"error\":null,\"message\":null}");
  EXPECT_EQ(hub.downloads("onnx/model.onnx"), 1);
}

}  // namespace
}  // namespace sokara

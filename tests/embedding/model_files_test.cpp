#include "embedding/model_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "embedding/embedder.h"
#include "embedding/model.h"
#include "embedding/tiny_model.h"
#include "support/model_hub_stand_in.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::embedding {
namespace {

using sokara::testing::ModelHubStandIn;
using sokara::testing::TempDir;
using sokara::testing::tiny_file;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// The on-disk test looks only at the entries directly in the cache folder, by the size the listing gives.
struct OnDiskCase {
  std::string name;
  // Gets the path of a cache folder that doesn't exist yet, so each case builds all that it needs.
  std::function<void(const fs::path& cache)> make;
  bool on_disk;
};

class OnDisk : public ::testing::TestWithParam<OnDiskCase> {};

TEST_P(OnDisk, ByTheFolderListing) {
  TempDir data;
  const fs::path cache = embed_cache_dir(data.path());
  GetParam().make(cache);
  EXPECT_EQ(embed_model_on_disk(data.path()), GetParam().on_disk);
}

// Makes the parent folders too. The content is only repeated x, so a case that counts as on disk
// shows that size decides and the content isn't looked at.
void file_of(const fs::path& path, size_t size) {
  fs::create_directories(path.parent_path());
  ASSERT_OK(write_file_atomic(path, std::string(size, 'x')));
}

// The limit is strict: 1,000,000 bytes don't count and 1,000,001 do. Size alone isn't enough
// either, since a large file in a sub-folder, behind a link or in place of the cache folder itself
// gives false.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnDisk,
    ::testing::Values(
        OnDiskCase{"NoFolder", [](const fs::path&) {}, false},
        OnDiskCase{"EmptyFolder", [](const fs::path& c) { fs::create_directories(c); }, false},
        OnDiskCase{"FileOfExactlyAMillionBytes", [](const fs::path& c) { file_of(c / "model.onnx", 1'000'000); },
                   false},
        OnDiskCase{"FileOfAMillionAndOneBytes", [](const fs::path& c) { file_of(c / "model.onnx", 1'000'001); }, true},
        OnDiskCase{"LargeFileOnlyInASubFolder",
                   [](const fs::path& c) { file_of(c / "download.tmp-1-2" / "model.onnx", 2'000'000); }, false},
        OnDiskCase{"LinkToALargeFile",
                   [](const fs::path& c) {
                     // The target lies one level above the cache folder, so the link is the only
                     // entry in the folder itself.
                     file_of(c.parent_path() / "elsewhere.onnx", 2'000'000);
                     // file_of made only the parent folder, and create_symlink makes no folders.
                     fs::create_directories(c);
                     fs::create_symlink(c.parent_path() / "elsewhere.onnx", c / "model.onnx");
                   },
                   false},
        OnDiskCase{"CacheFolderIsAFile", [](const fs::path& c) { file_of(c, 2'000'000); }, false}),
    [](const auto& info) { return info.param.name; });

// A hub stand-in with the tiny model: tokenizer.json as a small file (Git blob id), the network as a large one
// (SHA-256), as the real repository lists them.
struct Hub {
  ModelHubStandIn server;
  // config.json is listed although the model doesn't need it, so a test can see that only the
  // needed files are downloaded.
  Hub() {
    server.put("tokenizer.json", tiny_file("tokenizer.json"), false);
    server.put("config.json", "{\"hidden_size\": 384}", false);
    server.put("onnx/model.onnx", tiny_file("model.onnx"), true);
  }
};

ModelHub hub_at(const std::string& url) {
  ModelHub hub;
  hub.base_url = url;
  return hub;
}

// The options keep the bare progress pointer, so the vector must outlive any model built from
// them. With null, reports are dropped.
EmbedderOptions hub_options(const Hub& hub, std::vector<DownloadProgress>* progress = nullptr) {
  EmbedderOptions options;
  options.hub.base_url = hub.server.url();
  options.runtime_libraries = {SOKARA_ONNXRUNTIME_LIBRARY};
  options.threads = 1;
  options.on_progress = [progress](const DownloadProgress& p) {
    if (progress) progress->push_back(p);
  };
  return options;
}

// Nothing of a download is left in the cache folder but the files that took their final names.
std::vector<std::string> cache_entries(const fs::path& data_dir) {
  std::vector<std::string> names;
  // With an error code, a cache folder that doesn't exist gives an empty list instead of an
  // exception, so callers may ask before anything was made.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(embed_cache_dir(data_dir), ec)) names.push_back(e.path().filename());
  // A folder listing comes in no set order; sorting makes it comparable with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ModelDownload, FetchesVerifiesAndLoadsTheModel) {
  TempDir data;
  Hub hub;
  std::vector<DownloadProgress> progress;
  EmbeddingModel model(onnx_pipeline_factory(hub_options(hub, &progress)));
  EXPECT_FALSE(model.embed_status(data.path()).ready_on_disk);

  ASSERT_OK(model.ensure_embedder(data.path()));
  const RagEmbedStatus status = model.embed_status(data.path());
  EXPECT_TRUE(status.ready_on_disk);
  EXPECT_TRUE(status.loaded_in_memory);
  // The network is stored directly in the cache folder, without the onnx/ part of its path on the
  // hub. A leftover temporary folder would show up here as an extra name.
  EXPECT_EQ(cache_entries(data.path()), (std::vector<std::string>{"model.onnx", "tokenizer.json"}));
  EXPECT_EQ(sokara::testing::contents(embed_cache_dir(data.path()) / "model.onnx"), tiny_file("model.onnx"));
  EXPECT_EQ(hub.server.downloads("onnx/model.onnx"), 1);
  EXPECT_EQ(hub.server.downloads("tokenizer.json"), 1);
  EXPECT_EQ(hub.server.downloads("config.json"), 0);
  ASSERT_FALSE(progress.empty());
  // The last report belongs to the network and shows it complete, with received equal to total.
  EXPECT_EQ(progress.back().file, "model.onnx");
  EXPECT_EQ(progress.back().received, tiny_file("model.onnx").size());
  EXPECT_EQ(progress.back().total, progress.back().received);

  auto vector = model.embed_query(data.path(), "hóa đơn");
  ASSERT_OK(vector);
  EXPECT_EQ(vector->size(), kDimensions);
}

TEST(ModelDownload, FilesAlreadyInPlaceAreNotFetchedAgain) {
  TempDir data;
  Hub hub;
  sokara::testing::install_tiny_model(embed_cache_dir(data.path()));
  EmbeddingModel model(onnx_pipeline_factory(hub_options(hub)));
  ASSERT_OK(model.ensure_embedder(data.path()));
  // Not even the hub's file listing is asked for when both files are there.
  EXPECT_TRUE(hub.server.requests().empty());
}

TEST(ModelDownload, TwoConcurrentEnsuresMakeOneDownload) {
  TempDir data;
  Hub hub;
  EmbeddingModel model(onnx_pipeline_factory(hub_options(hub)));
  // Keeps the first download from finishing until release(), so the second ensure can start while
  // it is under way.
  hub.server.hold();
  Status first, second;
  std::thread a([&] { first = model.ensure_embedder(data.path()); });
  hub.server.wait_for_download();  // the first holds the lock and is downloading
  std::thread b([&] { second = model.ensure_embedder(data.path()); });
  // Gives the second thread time to reach the lock. If it comes later still, it finds the model
  // loaded, so the counts below hold either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  hub.server.release();
  a.join();
  b.join();
  EXPECT_OK(first);
  EXPECT_OK(second);
  EXPECT_EQ(hub.server.downloads("tokenizer.json"), 1);
  EXPECT_EQ(hub.server.downloads("onnx/model.onnx"), 1);
}

// A damaged download is refused, leaves nothing in the cache folder but what was complete before, and the next
// try (the hub mended) downloads again.
struct FaultCase {
  std::string name;
  // The hub path of the one file the fault applies to; the others are served whole.
  std::string path;
  ModelHubStandIn::Fault fault;
  // A part of the expected error, after the prefix that the model puts before it.
  std::string text;
};

class DamagedDownload : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DamagedDownload, IsRefusedAndLeavesNothingReady) {
  TempDir data;
  Hub hub;
  hub.server.fault(GetParam().path, GetParam().fault);
  EmbeddingModel model(onnx_pipeline_factory(hub_options(hub)));
  Status st = model.ensure_embedder(data.path());
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error(), HasSubstr("Không khởi tạo multilingual-e5-small: "));
  EXPECT_THAT(st.error(), HasSubstr(GetParam().text));
  EXPECT_EQ(cache_entries(data.path()), std::vector<std::string>{}) << "nothing takes its name before all arrived";
  const RagEmbedStatus status = model.embed_status(data.path());
  EXPECT_FALSE(status.ready_on_disk);
  EXPECT_FALSE(status.loaded_in_memory);

  // The same model is used again: the failed attempt must leave it able to start a new download.
  hub.server.fault(GetParam().path, ModelHubStandIn::Fault::none);
  ASSERT_OK(model.ensure_embedder(data.path()));
  EXPECT_TRUE(model.embed_status(data.path()).ready_on_disk);
}

// The corrupted cases cover both kinds of checksum: SHA-256 for the large network and the Git blob
// id for the small tokenizer.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDownload,
    ::testing::Values(
        FaultCase{"NetworkCutShort", "onnx/model.onnx", ModelHubStandIn::Fault::truncated, "tải model.onnx bị ngắt"},
        FaultCase{"NetworkCorrupted", "onnx/model.onnx", ModelHubStandIn::Fault::corrupted,
                  "model.onnx tải về sai mã băm"},
        FaultCase{"NetworkLongerThanListed", "onnx/model.onnx", ModelHubStandIn::Fault::longer, "dài hơn"},
        FaultCase{
            "NetworkNotFound", "onnx/model.onnx", ModelHubStandIn::Fault::not_found,
            "kho mô hình trả 404 (không tìm thấy địa chỉ được gọi: máy chủ chưa có chức năng này hoặc địa chỉ sai) cho "
            "onnx/model.onnx"},
        FaultCase{"TokenizerCorrupted", "tokenizer.json", ModelHubStandIn::Fault::corrupted,
                  "tokenizer.json tải về sai mã băm"}),
    [](const auto& info) { return info.param.name; });

TEST(ModelDownload, ACancelledDownloadLeavesNothing) {
  TempDir data;
  Hub hub;
  EmbeddingModel model(onnx_pipeline_factory(hub_options(hub)));
  hub.server.hold();
  Status st;
  std::thread a([&] { st = model.ensure_embedder(data.path()); });
  hub.server.wait_for_download();
  // The cancel has to come after the download has begun, as it holds for that one only, and before
  // release(), or the download could finish first.
  model.cancel_download();
  hub.server.release();
  a.join();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "Không khởi tạo multilingual-e5-small: đã huỷ tải mô hình");
  EXPECT_EQ(cache_entries(data.path()), std::vector<std::string>{});
  ASSERT_OK(model.ensure_embedder(data.path())) << "a cancel holds for the download under way only";
}

TEST(ModelDownload, AHubWithoutTheFileSaysSo) {
  TempDir data;
  ModelHubStandIn hub;
  hub.put("tokenizer.json", tiny_file("tokenizer.json"), false);
  // A similar name in the same folder must not be taken in place of the missing network.
  hub.put("onnx/model_quantized.onnx", "x", true);
  // Calls the fetch directly, so the error comes without the prefix the model adds.
  const Status st = fetch_model_files(hub_at(hub.url()), embed_cache_dir(data.path()), {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "kho mô hình không liệt kê onnx/model.onnx (kèm cỡ và mã băm)");
}

TEST(ModelDownload, RemovesWhatAKilledDownloadLeft) {
  TempDir data;
  Hub hub;
  // Gives a process id that was real and has ended. The child leaves by _exit so that it runs none
  // of the test program's exit handlers and flushes none of its buffers.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Waiting also reaps the child; as a zombie its id would still be in use.
  waitpid(child, nullptr, 0);  // a process that no longer runs
  // The folder name carries the id of the process that made it, which is how a leftover can be
  // told from a download still running.
  const fs::path stale = embed_cache_dir(data.path()) / ("download.tmp-" + std::to_string(child) + "-7");
  file_of(stale / "model.onnx", 10);
  ASSERT_OK(fetch_model_files(hub_at(hub.server.url()), embed_cache_dir(data.path()), {}));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(cache_entries(data.path()), (std::vector<std::string>{"model.onnx", "tokenizer.json"}));
}

}  // namespace
}  // namespace sokara::embedding

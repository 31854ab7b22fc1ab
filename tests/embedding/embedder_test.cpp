/*
 * Checks the embedding code at two depths: real ONNX Runtime pipelines over the tiny model, and
 * the EmbeddingModel around a fake pipeline. Results from the real pipelines are compared with
 * stored reference vectors. The fake records the exact texts it receives and counts how often a
 * pipeline is created, so lazy loading, retries, sharing between threads and failures can be
 * tested without a network. An EmbeddingModel gets its pipeline from the factory passed to it,
 * while the data folder is given anew with each call.
 */
#include "embedding/embedder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

#include "embedding/commands.h"
#include "embedding/model.h"
#include "embedding/onnx_pipeline.h"
#include "embedding/tiny_model.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::embedding {
namespace {

using sokara::testing::install_tiny_model;
using sokara::testing::reference;
using sokara::testing::reference_cases;
using sokara::testing::ReferenceCase;
using sokara::testing::TempDir;
using sokara::testing::tiny_model_dir;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// Parsed once, at the first call. The reference stays valid for the whole process, so tests may
// hold entries of it.
const std::vector<ReferenceCase>& vector_cases() {
  static const auto cases = reference_cases("expected_vectors.json", "vector");
  return cases;
}

// Every component within 1e-5 of the reference, and the vector of unit length.
void expect_close(const std::vector<float>& got, const Json& want, const std::string& name) {
  // ASSERT leaves only this helper, so the loop never indexes past the end of want, but the
  // calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << name;
  double norm = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i], want[i].get<double>(), 1e-5) << name << " component " << i;
    // The braces widen the first factor to double, so the square and the sum don't pick up float
    // rounding that would eat into the 1e-5 tolerance.
    norm += double{got[i]} * got[i];
  }
  EXPECT_NEAR(std::sqrt(norm), 1.0, 1e-5) << name;
}

// The library is loaded at the first call and the same runtime is handed to each later caller.
const OnnxRuntime& runtime() {
  static const OnnxRuntime* loaded = [] {
    auto r = OnnxRuntime::load({SOKARA_ONNXRUNTIME_LIBRARY});
    EXPECT_OK(r);
    return r ? *r : nullptr;
  }();
  return *loaded;
}

// Gives null after recording the failure, because ASSERT can't be used in a function that returns
// a value. Callers have to check the pointer before using it.
std::unique_ptr<OnnxPipeline> open_pipeline(const std::string& model) {
  auto pipeline = OnnxPipeline::open(runtime(), tiny_model_dir() / "tokenizer.json", tiny_model_dir() / model,
                                     {.intra_op_threads = 1});
  EXPECT_OK(pipeline);
  return pipeline ? std::move(*pipeline) : nullptr;
}

// All reference texts go through the pipeline in one call, so they are sorted by length, padded into shared
// batches and put back in order; each must still match numpy's vector of that text alone.
TEST(OnnxPipeline, MatchesTheNumpyReferenceInOneBatch) {
  // Each network has its own reference vectors, stored under a different key of the same case
  // entries.
  for (const auto& [model, key] : {std::pair{"model.onnx", "vector"}, {"model_two_inputs.onnx", "vector_two_inputs"}}) {
    auto pipeline = open_pipeline(model);
    ASSERT_TRUE(pipeline);
    std::vector<std::string> texts;
    // Texts go in case order, so index i names the same case in texts, vectors and vector_cases()
    // below.
    for (const auto& c : vector_cases()) texts.push_back(c.text);
    auto vectors = pipeline->embed(texts);
    ASSERT_OK(vectors);
    ASSERT_EQ(vectors->size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
      expect_close((*vectors)[i], vector_cases()[i].entry[key], vector_cases()[i].name);
    EXPECT_GT(pipeline->network_time().count(), 0);
  }
}

// Opening must fail already, before any text is embedded, and the error must name the offending
// input.
TEST(OnnxPipeline, RefusesANetworkWithAnInputItCannotFeed) {
  auto pipeline =
      OnnxPipeline::open(runtime(), tiny_model_dir() / "tokenizer.json", tiny_model_dir() / "model_odd_input.onnx", {});
  ASSERT_FALSE(pipeline);
  EXPECT_EQ(pipeline.error(), "mô hình cần đầu vào \"pixel_values\" mà bộ nhúng không có");
}

TEST(OnnxPipeline, RefusesAFileThatIsNoNetwork) {
  TempDir dir;
  // The file exists and isn't empty, so the refusal has to come from its content rather than from
  // a missing path.
  ASSERT_OK(write_file_atomic(dir.path() / "model.onnx", std::string(4096, 'x')));
  auto pipeline = OnnxPipeline::open(runtime(), tiny_model_dir() / "tokenizer.json", dir.path() / "model.onnx", {});
  ASSERT_FALSE(pipeline);
  EXPECT_FALSE(pipeline.error().empty());
}

TEST(OnnxRuntime, AMissingLibraryIsAnErrorNamingIt) {
  // Both candidates must show up in the error: the list is tried to its end and each path is
  // reported, not just the last one.
  auto r = OnnxRuntime::load({"/nonexistent/libonnxruntime.so.1", "libonnxruntime-missing.so.9"});
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("không nạp được thư viện ONNX Runtime"));
  EXPECT_THAT(r.error(), HasSubstr("/nonexistent/libonnxruntime.so.1"));
  EXPECT_THAT(r.error(), HasSubstr("libonnxruntime-missing.so.9"));
}

// Passing another library list is how a test makes the runtime fail while the model files stay
// good.
EmbedderOptions tiny_options(std::vector<std::string> libraries = {SOKARA_ONNXRUNTIME_LIBRARY}) {
  EmbedderOptions options;
  options.hub.base_url = "http://127.0.0.1:9";  // never asked: the files are in place
  options.runtime_libraries = std::move(libraries);
  options.threads = 1;
  return options;
}

// The model over the tiny files in the cache folder: status, lazy load, prefixes and trimming, vectors.
TEST(EmbeddingModel, EmbedsQuestionsAndPassagesWithTheirPrefixes) {
  TempDir data;
  install_tiny_model(embed_cache_dir(data.path()));
  EmbeddingModel model(onnx_pipeline_factory(tiny_options()));

  // The files are installed but nothing has been embedded yet. Building an EmbeddingModel doesn't
  // run the factory, so the model is on disk and not in memory.
  RagEmbedStatus before = model.embed_status(data.path());
  EXPECT_EQ(before.cache_dir, (data.path() / "models" / "multilingual-e5-small").string());
  EXPECT_EQ(before.dim, 384);
  EXPECT_EQ(before.model_id, "intfloat/multilingual-e5-small");
  EXPECT_TRUE(before.ready_on_disk);
  EXPECT_FALSE(before.loaded_in_memory);

  auto none = model.embed_passages(data.path(), {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(model.loaded_in_memory()) << "an empty list loads nothing";

  // Matches the reference only if the space, tab and newline around the question are trimmed
  // before the prefix goes on.
  auto query = model.embed_query(data.path(), " \thello world\n");
  ASSERT_OK(query);
  expect_close(*query, reference(vector_cases(), "Ascii").result, "Ascii");
  EXPECT_TRUE(model.embed_status(data.path()).loaded_in_memory);

  // A blank question isn't refused: trimming leaves nothing, so the prefix alone is embedded.
  auto blank = model.embed_query(data.path(), " \n ");
  ASSERT_OK(blank);
  expect_close(*blank, reference(vector_cases(), "OnlyPrefix").result, "OnlyPrefix");

  // The reference texts already begin with "passage: ", which is 9 bytes. It is cut off here
  // because embed_passages adds it again.
  const std::string vietnamese = reference(vector_cases(), "PrecomposedVietnamese").text.substr(9);
  const std::string longer = reference(vector_cases(), "LongerThanLimit").text.substr(9);
  auto passages = model.embed_passages(data.path(), {"  " + vietnamese + " ", longer});
  ASSERT_OK(passages);
  ASSERT_EQ(passages->size(), 2u);
  expect_close((*passages)[0], reference(vector_cases(), "PrecomposedVietnamese").result, "PrecomposedVietnamese");
  expect_close((*passages)[1], reference(vector_cases(), "LongerThanLimit").result, "LongerThanLimit");
}

TEST(EmbeddingModel, AMissingRuntimeIsAClearErrorAndLoadsNothing) {
  TempDir data;
  install_tiny_model(embed_cache_dir(data.path()));
  // The model files are in place, so the library is the only thing that can fail. Its error text
  // follows the model's own prefix.
  EmbeddingModel model(onnx_pipeline_factory(tiny_options({"/nonexistent/libonnxruntime.so.1"})));
  auto vector = model.embed_query(data.path(), "thuế");
  ASSERT_FALSE(vector);
  EXPECT_THAT(vector.error(), HasSubstr("Không khởi tạo multilingual-e5-small: không nạp được thư viện ONNX Runtime"));
  EXPECT_FALSE(model.loaded_in_memory());
  // A failed load changes nothing about the files, so they still count as ready.
  EXPECT_TRUE(model.embed_status(data.path()).ready_on_disk);
}

// A stand-in pipeline that records what it is given.
class RecordingPipeline : public EmbeddingPipeline {
 public:
  // The pointer is borrowed from the FakeFactory, which therefore has to outlive the model that
  // owns this pipeline. Tests declare the fake first.
  explicit RecordingPipeline(std::vector<std::vector<std::string>>* calls) : calls_(calls) {}
  Result<std::vector<std::vector<float>>> embed(const std::vector<std::string>& texts) override {
    calls_->push_back(texts);
    // The trigger texts carry "query: " because the model has added it by now. A test asks for
    // "boom", "nothing" or "throw" to get an error, a success without vectors, or an exception.
    if (texts.size() == 1 && texts[0] == "query: boom") return Err::failed("hỏng");
    if (texts.size() == 1 && texts[0] == "query: nothing") return std::vector<std::vector<float>>{};
    if (texts.size() == 1 && texts[0] == "query: throw") throw std::runtime_error("hết bộ nhớ");
    return std::vector<std::vector<float>>(texts.size(), std::vector<float>(kDimensions, 0.5f));
  }

 private:
  std::vector<std::vector<std::string>>* calls_;
};

// Creations are counted whether they succeed or fail. With failures_left at 1, the first creation
// fails and the second succeeds, leaving creations at 2.
struct FakeFactory {
  std::vector<std::vector<std::string>> calls;
  std::atomic<int> creations{0};
  std::atomic<int> failures_left{0};
  std::chrono::milliseconds delay{0};

  PipelineFactory factory() {
    // Captures this, so the fake must stay alive and in place as long as a model can still call
    // the factory.
    return [this](const fs::path& cache_dir, const std::atomic<bool>&) -> Result<std::unique_ptr<EmbeddingPipeline>> {
      // The model has to make the cache folder before it calls the factory; the tests start from a
      // data folder without one.
      EXPECT_TRUE(fs::is_directory(cache_dir));
      // Sleeping before the count keeps a creation under way long enough for a second caller to
      // arrive in the middle of it.
      std::this_thread::sleep_for(delay);
      ++creations;
      if (failures_left > 0) {
        --failures_left;
        return Err::failed("không có mạng");
      }
      return std::unique_ptr<EmbeddingPipeline>(std::make_unique<RecordingPipeline>(&calls));
    };
  }
};

TEST(EmbeddingModel, TrimsAndPrefixesTextsAndSendsPassagesInOneCall) {
  TempDir data;
  FakeFactory fake;
  EmbeddingModel model(fake.factory());
  // U+3000 is a space outside ASCII, so trimming must know more than ASCII blanks. The space
  // inside the question stays.
  ASSERT_TRUE(model.embed_query(data.path(), "\u3000 thuế GTGT  \n"));
  auto passages = model.embed_passages(data.path(), {" a ", "b\n", "\t"});
  ASSERT_TRUE(passages);
  EXPECT_EQ(passages->size(), 3u);
  // One inner list per call to the pipeline: the three passages share one. The passage that was
  // only a tab is kept as a bare prefix, so three texts still give three vectors.
  EXPECT_EQ(fake.calls,
            (std::vector<std::vector<std::string>>{{"query: thuế GTGT"}, {"passage: a", "passage: b", "passage: "}}));
  EXPECT_EQ(fake.creations, 1);
}

TEST(EmbeddingModel, PipelineFailuresKeepTheirTexts) {
  TempDir data;
  FakeFactory fake;
  EmbeddingModel model(fake.factory());
  auto failed = model.embed_query(data.path(), "boom");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "embed query thất bại: hỏng");
  // A pipeline that succeeds but returns no vector must become an error, not a read of a first
  // element that isn't there.
  auto empty = model.embed_query(data.path(), "nothing");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "embed query không trả vector");
}

TEST(EmbeddingModel, AFailedCreationLeavesTheSlotEmptyAndIsTriedAgain) {
  TempDir data;
  FakeFactory fake;
  fake.failures_left = 1;
  EmbeddingModel model(fake.factory());
  Status first = model.ensure_embedder(data.path());
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Không khởi tạo multilingual-e5-small: không có mạng");
  EXPECT_FALSE(model.loaded_in_memory());
  // Embedding loads the model by itself, so this call makes the second creation without another
  // ensure_embedder.
  auto passages = model.embed_passages(data.path(), {"x"});
  EXPECT_TRUE(passages);
  EXPECT_EQ(fake.creations, 2);
  EXPECT_TRUE(model.loaded_in_memory());
}

TEST(EmbeddingModel, ConcurrentCallersShareOneCreation) {
  TempDir data;
  FakeFactory fake;
  // The 100 ms hold the first creation open while the second thread arrives. If each caller made
  // its own pipeline, creations would be 2.
  fake.delay = std::chrono::milliseconds(100);
  EmbeddingModel model(fake.factory());
  Status a, b;
  std::thread first([&] { a = model.ensure_embedder(data.path()); });
  std::thread second([&] { b = model.ensure_embedder(data.path()); });
  first.join();
  second.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_EQ(fake.creations, 1);
}

// At start the model is loaded in the background only from files already on disk: a start never downloads it.
TEST(EmbeddingModel, APreloadLoadsTheModelFromDiskAndNeverFetchesIt) {
  TempDir without_files;
  FakeFactory fake;
  EmbeddingModel model(fake.factory());
  {
    TaskPool pool(2);  // its end runs every task it was given
    preload_when_on_disk(model, without_files.path(), pool);
  }
  EXPECT_EQ(fake.creations, 0) << "no files: nothing loaded, nothing fetched";
  EXPECT_FALSE(model.loaded_in_memory());

  // The same model serves another data folder here: it is still empty, and the folder comes with
  // the call.
  TempDir with_files;
  install_tiny_model(embed_cache_dir(with_files.path()));
  {
    TaskPool pool(2);
    preload_when_on_disk(model, with_files.path(), pool);
  }
  EXPECT_EQ(fake.creations, 1);
  EXPECT_TRUE(model.loaded_in_memory());
  ASSERT_OK(model.embed_query(with_files.path(), "thuế"));
  EXPECT_EQ(fake.creations, 1) << "the first question finds the model loaded";
}

TEST(EmbeddingModel, AFailureWhileHoldingTheLockPoisonsIt) {
  TempDir data;
  FakeFactory fake;
  EmbeddingModel model(fake.factory());
  // The pipeline was created before the throw. The exception reaches the caller, and later calls
  // that need the lock get an error instead of throwing.
  EXPECT_THROW((void)model.embed_query(data.path(), "throw"), std::runtime_error);
  EXPECT_EQ(model.ensure_embedder(data.path()).error(), "embedder lock poisoned");
  EXPECT_EQ(model.embed_query(data.path(), "x").error(), "embedder lock poisoned");
  EXPECT_EQ(model.embed_passages(data.path(), {"x"}).error(), "embedder lock poisoned");
  // Status still answers after the poisoning, and reports the model as not loaded although its
  // creation had succeeded.
  EXPECT_FALSE(model.embed_status(data.path()).loaded_in_memory);
  EXPECT_OK(model.embed_passages(data.path(), {})) << "an empty list never takes the lock";
}

TEST(EmbeddingModel, ACacheFolderThatCannotBeMadeGivesTheSystemsText) {
  TempDir data;
  // A plain file takes the place of the parent folder, so making the cache folder below it fails
  // with ENOTDIR, number 20 on Linux. The factory must not be reached.
  ASSERT_OK(write_file_atomic(data.path() / "models", "a file where the folder should be"));
  FakeFactory fake;
  EmbeddingModel model(fake.factory());
  Status st = model.ensure_embedder(data.path());
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error(), HasSubstr("os error 20)"));
  EXPECT_EQ(fake.creations, 0);
}

TEST(EmbedCommands, StatusAndEnsureAnswerInTheEnvelope) {
  TempDir data;
  FakeFactory fake;
  EmbeddingModel model(fake.factory());
  Runtime pools(1, 1);
  const std::string cache = (data.path() / "models" / "multilingual-e5-small").string();
  // The whole text is compared, so the order of the keys and the explicit nulls are part of what
  // is checked.
  EXPECT_EQ(records::write_api_response_json(rag_embed_status(model, data.path())),
            "{\"success\":true,\"data\":{\"cache_dir\":\"" + cache +
                "\",\"dim\":384,\"loaded_in_memory\":false,\"model_id\":\"intfloat/multilingual-e5-small\","
                "\"ready_on_disk\":false},\"error\":null,\"message\":null}");

  fake.failures_left = 1;
  // A failure comes back as the error of the Result, not as an envelope with success set to false.
  auto failed = rag_embed_ensure_model(model, pools, data.path());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Không khởi tạo multilingual-e5-small: không có mạng");

  auto loaded = rag_embed_ensure_model(model, pools, data.path());
  ASSERT_OK(loaded);
  // ready_on_disk stays false after the load because the fake writes no files: the two flags are
  // worked out independently.
  EXPECT_EQ(records::write_api_response_json(*loaded),
            "{\"success\":true,\"data\":{\"cache_dir\":\"" + cache +
                "\",\"dim\":384,\"loaded_in_memory\":true,\"model_id\":\"intfloat/multilingual-e5-small\","
                "\"ready_on_disk\":false},\"error\":null,"
                "\"message\":\"Đã sẵn sàng multilingual-e5-small (tải về cache nếu chưa có)\"}");
}

}  // namespace
}  // namespace sokara::embedding

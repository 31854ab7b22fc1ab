/*
 * Loads ONNX Runtime with dlopen and runs a network through its C API. OnnxRuntime::load yields a
 * runtime that lives as long as the process; OnnxSession::open uses its function table and
 * environment to load a model and to match the model's inputs to the fields of a token batch. run
 * then wraps a batch as tensors, executes the network and hands the output to a callback. The
 * statuses of C API calls pass through take_error, which turns them into text and frees them.
 */
#include "embedding/onnx_runtime.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <onnxruntime_c_api.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>

namespace sokara::embedding {

// The handles of one loaded runtime. They are plain pointers with no release: the library and its
// environment stay until the process ends.
struct OnnxRuntime::Impl {
  void* library = nullptr;
  const OrtApi* api = nullptr;
  const OrtApiBase* base = nullptr;
  OrtEnv* env = nullptr;
};

OnnxRuntime::OnnxRuntime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OnnxRuntime::~OnnxRuntime() = default;

std::string OnnxRuntime::version() const { return impl_->base->GetVersionString(); }

namespace {

// The runtime's message of a failed call, with the status released; empty for success.
std::string take_error(const OrtApi* api, OrtStatus* status) {
  if (!status) return {};
  // The message belongs to the status, so it is copied before the release. A failure without a
  // message gets a fallback text, since callers take an empty string for success.
  std::string text = api->GetErrorMessage(status);
  api->ReleaseStatus(status);
  return text.empty() ? std::string("lỗi không rõ của ONNX Runtime") : text;
}

Result<std::unique_ptr<OnnxRuntime>> open_library(const std::string& name) {
  // Whoever loads a runtime (the program, a benchmark, a test): the runtime reads its switches once, as it starts.
  disable_runtime_telemetry();
  dlerror();
  // RTLD_NOW resolves the symbols at once, so a missing one fails here and not in a later call;
  // RTLD_LOCAL keeps them out of the symbol search of libraries loaded afterwards.
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    return Err::failed(why ? why : "không mở được");
  }
  using GetApiBase = const OrtApiBase* (*)();
  auto get_base = reinterpret_cast<GetApiBase>(dlsym(library, "OrtGetApiBase"));
  const OrtApiBase* base = get_base ? get_base() : nullptr;
  if (!base) {
    dlclose(library);
    return Err::failed("thư viện không có OrtGetApiBase");
  }
  // The runtime returns null when it is older than the API version this program was compiled
  // against.
  const OrtApi* api = base->GetApi(ORT_API_VERSION);
  if (!api) {
    // The version text lies in the library's memory, so it is copied before dlclose.
    std::string version = base->GetVersionString();
    dlclose(library);
    return Err::failed(fmt::format("phiên bản {} không có API {} mà chương trình cần", version, ORT_API_VERSION));
  }
  OrtEnv* env = nullptr;
  if (std::string error = take_error(api, api->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "sokara", &env)); !error.empty()) {
    return Err::failed(error);  // the library stays loaded: a runtime may not be unloaded once it has started
  }
  // What the environment did not already stop (a runtime that reads neither variable).
  (void)take_error(api, api->DisableTelemetryEvents(env));
  auto impl = std::make_unique<OnnxRuntime::Impl>(OnnxRuntime::Impl{library, api, base, env});
  return std::make_unique<OnnxRuntime>(std::move(impl));
}

}  // namespace

void disable_runtime_telemetry() {
  // Both spellings the runtimes read; read once, when a runtime starts. The environment is only changed where it
  // does not say so already, so a call after the process's first one changes nothing while other threads run.
  for (const char* name : {"ORT_DISABLE_TELEMETRY", "ORT_TELEMETRY_DISABLED"}) {
    const char* now = std::getenv(name);
    if (!now || std::string_view(now) != "1") ::setenv(name, "1", 1);
  }
}

// Tries the names in order and returns the first runtime that opens; if none does, the error lists
// why each failed. Failures are not remembered, so a later call tries those names again.
Result<const OnnxRuntime*> OnnxRuntime::load(const std::vector<std::string>& candidates) {
  // Loaded libraries, by the name they were asked for; never unloaded.
  static std::mutex mu;
  // Allocated and never deleted, so no destructor runs at exit and the pointers handed out stay
  // valid for the whole process.
  static auto* loaded = new std::map<std::string, std::unique_ptr<OnnxRuntime>>();
  // Held while a library opens, so two threads can't open the same name twice.
  std::lock_guard lock(mu);
  std::string failures;
  for (const std::string& name : candidates) {
    if (name.empty()) continue;
    if (auto it = loaded->find(name); it != loaded->end()) return it->second.get();
    auto opened = open_library(name);
    if (opened) {
      const OnnxRuntime* runtime = opened->get();
      loaded->emplace(name, std::move(*opened));
      return runtime;
    }
    failures += fmt::format("{}{}: {}", failures.empty() ? "" : "; ", name, opened.error());
  }
  return Err::failed(
      fmt::format("không nạp được thư viện ONNX Runtime ({})", failures.empty() ? "không có đường dẫn nào" : failures));
}

// What feeds each input of the network.
enum class Feed { ids, mask, types };

// input_names and feeds run in parallel: feeds[i] says which batch field fills input_names[i]. The
// destructor needs api, so open sets it before it creates either handle.
struct OnnxSession::Impl {
  const OrtApi* api = nullptr;
  OrtSession* session = nullptr;
  OrtMemoryInfo* memory = nullptr;
  std::vector<std::string> input_names;
  std::vector<Feed> feeds;
  std::string output_name;

  ~Impl() {
    if (session) api->ReleaseSession(session);
    if (memory) api->ReleaseMemoryInfo(memory);
  }
};

OnnxSession::OnnxSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OnnxSession::OnnxSession(OnnxSession&&) noexcept = default;
OnnxSession& OnnxSession::operator=(OnnxSession&&) noexcept = default;
OnnxSession::~OnnxSession() = default;

namespace {

// The names of the session's inputs or outputs.
Result<std::vector<std::string>> io_names(const OrtApi* api, OrtSession* session, bool inputs) {
  OrtAllocator* allocator = nullptr;
  if (auto e = take_error(api, api->GetAllocatorWithDefaultOptions(&allocator)); !e.empty()) return Err::failed(e);
  size_t count = 0;
  auto counted = inputs ? api->SessionGetInputCount(session, &count) : api->SessionGetOutputCount(session, &count);
  if (auto e = take_error(api, counted); !e.empty()) return Err::failed(e);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    auto got = inputs ? api->SessionGetInputName(session, i, allocator, &name)
                      : api->SessionGetOutputName(session, i, allocator, &name);
    if (auto e = take_error(api, got); !e.empty()) return Err::failed(e);
    // The name was allocated by the runtime, so it is copied and then given back to the same
    // allocator.
    names.emplace_back(name);
    take_error(api, api->AllocatorFree(allocator, name));
  }
  return names;
}

// The element type of input `index`, or an error.
Result<ONNXTensorElementDataType> input_element_type(const OrtApi* api, OrtSession* session, size_t index) {
  OrtTypeInfo* info = nullptr;
  if (auto e = take_error(api, api->SessionGetInputTypeInfo(session, index, &info)); !e.empty()) return Err::failed(e);
  const OrtTensorTypeAndShapeInfo* tensor = nullptr;
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  // An input that is no tensor leaves tensor null without an error; the type then stays UNDEFINED
  // and open refuses it. tensor points into info, so info is released only after the type is read.
  std::string e = take_error(api, api->CastTypeInfoToTensorInfo(info, &tensor));
  if (e.empty() && tensor) e = take_error(api, api->GetTensorElementType(tensor, &type));
  api->ReleaseTypeInfo(info);
  if (!e.empty()) return Err::failed(e);
  return type;
}

}  // namespace

Result<OnnxSession> OnnxSession::open(const OnnxRuntime& runtime, const std::filesystem::path& model,
                                      const Options& options) {
  const OrtApi* api = runtime.impl().api;
  auto impl = std::make_unique<Impl>();
  impl->api = api;

  OrtSessionOptions* session_options = nullptr;
  if (auto e = take_error(api, api->CreateSessionOptions(&session_options)); !e.empty()) return Err::failed(e);
  // Holds the first failure: each later step is skipped once it is set, and the options are
  // released in one place for success and failure alike.
  std::string e;
  // Zero or less leaves the number of threads to the runtime.
  if (options.intra_op_threads > 0)
    e = take_error(api, api->SetIntraOpNumThreads(session_options, options.intra_op_threads));
  if (e.empty()) e = take_error(api, api->SetInterOpNumThreads(session_options, 1));
  if (e.empty()) e = take_error(api, api->SetSessionGraphOptimizationLevel(session_options, ORT_ENABLE_ALL));
  // Workers sleep between calls instead of spinning: embedding comes in bursts on a desktop.
  if (e.empty())
    e = take_error(api, api->AddSessionConfigEntry(session_options, "session.intra_op.allow_spinning", "0"));
  if (e.empty())
    e = take_error(api, api->CreateSession(runtime.impl().env, model.c_str(), session_options, &impl->session));
  api->ReleaseSessionOptions(session_options);
  if (!e.empty()) return Err::failed(e);
  if (auto e2 = take_error(api, api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &impl->memory));
      !e2.empty()) {
    return Err::failed(e2);
  }

  auto inputs = io_names(api, impl->session, true);
  if (!inputs) return inputs.err();
  // Each input must be one the batch can fill with 64-bit integers, so an unfit model is refused
  // now and not at its first run. A mask or type input may be absent, but input_ids is required.
  for (size_t i = 0; i < inputs->size(); ++i) {
    const std::string& name = (*inputs)[i];
    Feed feed;
    if (name == "input_ids") {
      feed = Feed::ids;
    } else if (name == "attention_mask") {
      feed = Feed::mask;
    } else if (name == "token_type_ids") {
      feed = Feed::types;
    } else {
      return Err::invalid_input(fmt::format("mô hình cần đầu vào \"{}\" mà bộ nhúng không có", name));
    }
    auto type = input_element_type(api, impl->session, i);
    if (!type) return type.err();
    if (*type != ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64) {
      return Err::invalid_input(fmt::format("đầu vào \"{}\" của mô hình không phải số nguyên 64 bit", name));
    }
    impl->feeds.push_back(feed);
  }
  if (std::find(impl->feeds.begin(), impl->feeds.end(), Feed::ids) == impl->feeds.end()) {
    return Err::invalid_input("mô hình không có đầu vào \"input_ids\"");
  }
  impl->input_names = std::move(*inputs);
  auto outputs = io_names(api, impl->session, false);
  if (!outputs) return outputs.err();
  if (outputs->empty()) return Err::invalid_input("mô hình không có đầu ra");
  // The first output is the fallback; an output named "last_hidden_state" wins wherever it stands.
  impl->output_name = (*outputs)[0];
  for (const std::string& name : *outputs) {
    if (name == "last_hidden_state") impl->output_name = name;
  }
  return OnnxSession(std::move(impl));
}

Status OnnxSession::run(const TokenBatch& batch, const std::function<void(const HiddenStates&)>& use) {
  const OrtApi* api = impl_->api;
  if (batch.rows == 0 || batch.columns == 0) return Err::failed("lô token rỗng");
  const int64_t shape[2] = {static_cast<int64_t>(batch.rows), static_cast<int64_t>(batch.columns)};
  std::vector<OrtValue*> values;
  auto release_values = [&] {
    for (OrtValue* v : values) api->ReleaseValue(v);
  };
  // Tensors are made in the order of feeds, which is that of input_names, as Run pairs names and
  // values by position.
  for (Feed feed : impl_->feeds) {
    const std::vector<int64_t>& data = feed == Feed::ids    ? batch.input_ids
                                       : feed == Feed::mask ? batch.attention_mask
                                                            : batch.token_type_ids;
    OrtValue* value = nullptr;
    // The runtime only reads inputs; the cast serves its signature.
    auto* p = const_cast<int64_t*>(data.data());
    // The tensor uses the batch's memory without copying, so batch must stay unchanged until Run
    // ends. The length is in bytes: 2 rows of 5 tokens are 10 numbers, or 80 bytes.
    if (auto e =
            take_error(api, api->CreateTensorWithDataAsOrtValue(impl_->memory, p, data.size() * sizeof(int64_t), shape,
                                                                2, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &value));
        !e.empty()) {
      release_values();
      return Err::failed(e);
    }
    values.push_back(value);
  }
  std::vector<const char*> input_names;
  for (const auto& name : impl_->input_names) input_names.push_back(name.c_str());
  const char* output_name = impl_->output_name.c_str();
  // Null asks the runtime to allocate the output, which owned releases on every return after a
  // successful run.
  OrtValue* output = nullptr;
  const auto started = std::chrono::steady_clock::now();
  std::string error = take_error(api, api->Run(impl_->session, nullptr, input_names.data(), values.data(),
                                               values.size(), &output_name, 1, &output));
  run_time_ += std::chrono::steady_clock::now() - started;
  release_values();
  if (!error.empty()) return Err::failed(error);

  std::unique_ptr<OrtValue, std::function<void(OrtValue*)>> owned(output, [api](OrtValue* v) { api->ReleaseValue(v); });
  OrtTensorTypeAndShapeInfo* info = nullptr;
  if (auto e = take_error(api, api->GetTensorTypeAndShape(output, &info)); !e.empty()) return Err::failed(e);
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  size_t rank = 0;
  int64_t dims[3] = {0, 0, 0};
  error = take_error(api, api->GetTensorElementType(info, &type));
  if (error.empty()) error = take_error(api, api->GetDimensionsCount(info, &rank));
  // dims has room for three numbers, so it is filled only when the rank is 3; another rank is
  // refused below.
  if (error.empty() && rank == 3) error = take_error(api, api->GetDimensions(info, dims, 3));
  api->ReleaseTensorTypeAndShapeInfo(info);
  if (!error.empty()) return Err::failed(error);
  // Two texts padded to 5 tokens must give [2, 5, width]. Rows and columns have to match, since
  // the callback is given the batch's own counts as the shape of the data; the width is for the
  // caller to check.
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || rank != 3 || dims[0] != shape[0] || dims[1] != shape[1] ||
      dims[2] <= 0) {
    return Err::failed(
        fmt::format("đầu ra \"{}\" của mô hình không phải ma trận số thực [lô, token, chiều]", impl_->output_name));
  }
  void* data = nullptr;
  if (auto e = take_error(api, api->GetTensorMutableData(output, &data)); !e.empty()) return Err::failed(e);
  // The data lies in the output tensor, which is released when run returns, so use must not keep
  // the pointer.
  use(HiddenStates{static_cast<const float*>(data), batch.rows, batch.columns, static_cast<size_t>(dims[2])});
  return {};
}

}  // namespace sokara::embedding

// The document assistant's performance targets: the event-stream reader over 100 MB of events, the listing of
// 10,000 chat sessions (with two messages each), local retrieval (full text and vectors, fused) over 100,000 chunks,
// the time from a token's arrival from the backend stand-in to its "rag-stream" event, and the import of 1,000 text
// documents of 10 KB.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assistant/ask_stream.h"
#include "assistant/chat_commands.h"
#include "assistant/chat_store.h"
#include "assistant/document_import.h"
#include "assistant/indexing.h"
#include "assistant/retrieval.h"
#include "assistant/sse_parser.h"
#include "assistant/stored_vectors.h"
#include "assistant/vector_file.h"
#include "assistant/workspace.h"
#include "bench_timing.h"
#include "db/sqlite.h"
#include "embedding/embedder.h"
#include "embedding/model.h"

namespace fs = std::filesystem;
using namespace sokara;
using namespace sokara::assistant;

namespace {

// About `bytes` of token events with Vietnamese text, a status and a sources event now and then.
std::string event_stream(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  const std::string token = "event: token\ndata: {\"delta\":\"Thuế giá trị gia tăng được khấu trừ \"}\n\n";
  const std::string status = "event: status\r\ndata: {\"stage\":\"retrieving\",\"message\":\"Đang tìm\"}\r\n\n";
  for (size_t i = 0; out.size() < bytes; ++i) out += i % 50 == 0 ? status : token;
  return out;
}

double sse_run(const std::string& body, size_t chunk, size_t& events) {
  SseStream stream;
  events = 0;
  const double started = bench::thread_cpu_ms();
  for (size_t at = 0; at < body.size(); at += chunk) {
    events += stream.feed(std::string_view(body).substr(at, chunk)).size();
  }
  return bench::thread_cpu_ms() - started;
}

void fill_sessions(const RagWorkspace& ws, int sessions) {
  auto conn = db::Connection::open(ws.chat_db.string());
  (void)conn->exec_script("BEGIN");
  for (int i = 0; i < sessions; ++i) {
    const std::string id = fmt::format("00000000-0000-4000-8000-{:012}", i);
    const std::string at = fmt::format("2025-03-04T05:{:02}:{:02}.{:06}+00:00", i / 3600 % 60, i / 60 % 60, i);
    (void)conn->execute("INSERT INTO sessions (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", id,
                        fmt::format("Câu hỏi thuế số {}", i), at, at);
    for (int m = 0; m < 2; ++m) {
      (void)conn->execute(
          "INSERT INTO messages (id, session_id, role, content, sources_json, citations_json, "
          "attached_doc_ids_json, created_at) VALUES (?, ?, ?, ?, '[]', '[]', '[]', ?)",
          fmt::format("{}-{}", id, m), id, m == 0 ? "user" : "assistant", "Nội dung tin nhắn", at);
    }
  }
  (void)conn->exec_script("COMMIT");
}

// An embedding model whose question vector is fixed.
class FixedEmbedder : public Embedder {
 public:
  explicit FixedEmbedder(std::vector<float> v) : v_(std::move(v)) {}
  bool model_on_disk() const override { return true; }
  Result<std::vector<float>> embed_query(std::string_view) override { return v_; }
  Result<std::vector<std::vector<float>>> embed_passages(const std::vector<std::string>& t) override {
    return std::vector<std::vector<float>>(t.size(), v_);
  }

 private:
  std::vector<float> v_;
};

std::vector<float> random_unit_vector(std::mt19937& rng) {
  std::normal_distribution<float> normal;
  std::vector<float> v(kEmbeddingDim);
  float norm = 0;
  for (float& x : v) {
    x = normal(rng);
    norm += x * x;
  }
  for (float& x : v) x /= std::sqrt(norm);
  return v;
}

// `chunks` passages of 1,000 documents with Vietnamese words, their full-text rows and vectors.
void fill_index(const RagWorkspace& ws, int chunks) {
  static const char* kWords[] = {"thuế",   "hóa", "đơn",  "giá",  "trị",  "gia", "tăng",  "khấu",  "trừ", "doanh",
                                 "nghiệp", "hợp", "đồng", "ngân", "hàng", "chi", "phí",   "lương", "bảo", "hiểm",
                                 "tài",    "sản", "cố",   "định", "khai", "báo", "quyết", "toán",  "kỳ",  "tháng"};
  std::mt19937 rng(7);
  auto conn = db::Connection::open(ws.docs_index_db.string());
  (void)conn->exec_script("BEGIN");
  auto chunk = std::move(
      conn->prepare("INSERT INTO chunks (chunk_id, document_id, page, text, confidence) VALUES (?,?,?,?,1)").value());
  auto search =
      std::move(conn->prepare("INSERT INTO chunk_search (chunk_id, document_id, content) VALUES (?,?,?)").value());
  auto vec = std::move(
      conn->prepare("INSERT INTO chunk_embeddings (chunk_id, document_id, model, dim, embedding) VALUES (?,?,?,384,?)")
          .value());
  for (int i = 0; i < chunks; ++i) {
    const std::string doc = fmt::format("doc_20250131_081502_{:08x}", i / 100);
    const std::string id = fmt::format("{}-c{}", doc, i % 100);
    std::string text;
    while (text.size() < 900) text += std::string(kWords[rng() % 30]) + " ";
    chunk.reset();
    (void)chunk.bind_all(id, doc, int64_t{1}, text);
    (void)chunk.run();
    search.reset();
    (void)search.bind_all(id, doc, text);
    (void)search.run();
    const auto v = random_unit_vector(rng);
    vec.reset();
    (void)vec.bind_all(id, doc, kEmbeddingModel);
    (void)vec.bind_blob(4, std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * 4));
    (void)vec.run();
  }
  (void)conn->exec_script("COMMIT");
}

// The delay between the stand-in writing the first token and the "rag-stream" token event leaving the back end.
double first_token_delay_ms(const fs::path& data_dir) {
  httplib::Server server;
  std::atomic<int64_t> written_ns{0};
  server.Post("/api/v1/rag/query/stream", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/event-stream", [&](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::string token = "event: token\ndata: {\"delta\":\"Thuế\"}\n\n";
      written_ns = std::chrono::steady_clock::now().time_since_epoch().count();
      sink.write(token.data(), token.size());
      sink.done();
      return true;
    });
  });
  server.Post("/api/v1/rag/query",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  Runtime runtime(2, 2);
  EventBus events;
  std::atomic<int64_t> emitted_ns{0};
  events.subscribe([&](const std::string& name, const std::string& payload) {
    if (name == kRagStreamEvent && payload.find("\"token\"") != std::string::npos && emitted_ns == 0) {
      emitted_ns = std::chrono::steady_clock::now().time_since_epoch().count();
    }
  });
  const SystemClock clock;
  SteadyPacer pacer;
  AssistantEnv env{.data_dir = data_dir,
                   .backend = RagBackend{.base_url = fmt::format("http://127.0.0.1:{}", port)},
                   .events = events,
                   .runtime = runtime,
                   .clock = clock,
                   .pacer = pacer,
                   .embedder = nullptr,
                   .opener = nullptr,
                   .ocr = {},
                   .index_pools = nullptr};
  RagQueryParams params;
  params.question = "Thuế GTGT là gì?";
  params.privacy_mode = "strict_local";
  (void)rag_ask_streaming(env, params, std::nullopt);
  server.stop();
  listener.join();
  return static_cast<double>(emitted_ns - written_ns) / 1e6;
}

// The environment of the benchmark's imports: the backend unreachable, as for a user offline.
AssistantEnv offline_env(const fs::path& data_dir, EventBus& events, Runtime& runtime, const Clock& clock, Pacer& pacer,
                         std::shared_ptr<Embedder> embedder, std::shared_ptr<DocsIndexPools> pools) {
  return AssistantEnv{.data_dir = data_dir,
                      .backend = RagBackend{.base_url = "http://127.0.0.1:1"},
                      .events = events,
                      .runtime = runtime,
                      .clock = clock,
                      .pacer = pacer,
                      .embedder = std::move(embedder),
                      .opener = nullptr,
                      .ocr = {},
                      .index_pools = std::move(pools)};
}

// The tiny model the test build makes, put where the program looks for the model's files in `data_dir`.
void place_tiny_model(const fs::path& data_dir) {
  const fs::path model_dir = embedding::embed_cache_dir(data_dir);
  fs::create_directories(model_dir);
  for (const char* file : {"tokenizer.json", "model.onnx"}) {
    fs::copy_file(fs::path(SOKARA_TINY_MODEL_DIR) / file, model_dir / file, fs::copy_options::overwrite_existing);
  }
}

embedding::EmbedderOptions tiny_model_options() {
  embedding::EmbedderOptions options;
  options.hub.base_url = "http://127.0.0.1:9";  // never asked: the files are in place
  options.runtime_libraries = {SOKARA_ONNXRUNTIME_LIBRARY};
  return options;
}

// Imports `count` text documents of about 10 KB each (copy, extraction, chunks, full text, vectors from the tiny
// model the test build makes, loaded by the first import) with the backend unreachable, as a user offline would, the
// document index kept open between imports as the application keeps it;
// gives the wall time in milliseconds, and sets the processor time of the whole process over the imports (every
// thread: extraction and embedding run on the blocking pool) and the number of vectors stored.
double import_documents(const fs::path& data_dir, int count, double& cpu_ms, int64_t& vectors) {
  const fs::path sources = data_dir / "sources";
  fs::create_directories(sources);
  std::mt19937 rng(5);
  static const char* kWords[] = {"thuế", "hóa", "đơn", "giá", "trị", "gia", "tăng", "khấu", "trừ", "doanh"};
  for (int i = 0; i < count; ++i) {
    std::string text;
    while (text.size() < 10'000) text += std::string(kWords[rng() % 10]) + (rng() % 12 == 0 ? ".\n" : " ");
    std::FILE* f = std::fopen((sources / fmt::format("tai-lieu-{}.txt", i)).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  place_tiny_model(data_dir);
  embedding::EmbeddingModel model(embedding::onnx_pipeline_factory(tiny_model_options()));
  Runtime runtime(4, 4);
  EventBus events;
  const SystemClock clock;
  SteadyPacer pacer;
  AssistantEnv env = offline_env(data_dir, events, runtime, clock, pacer, model_embedder(model, data_dir),
                                 std::make_shared<DocsIndexPools>());
  // The files as the user picks them in the open dialog.
  auto chosen = std::make_shared<ChosenPaths>();
  for (int i = 0; i < count; ++i) chosen->add(sources / fmt::format("tai-lieu-{}.txt", i));
  env.open_choices = chosen;
  int failed = 0;
  const double cpu_before = bench::process_cpu_ms();
  const double ms = bench::timed([&] {
    for (int i = 0; i < count; ++i) {
      RagImportDocumentParams params;
      params.source_path = (sources / fmt::format("tai-lieu-{}.txt", i)).string();
      auto reply = import_local_document(env, params);
      if (!reply || !reply->success) ++failed;
    }
  });
  cpu_ms = bench::process_cpu_ms() - cpu_before;
  if (failed) fmt::print("import: {} imports failed\n", failed);
  auto conn = db::Connection::open(rag_workspace(data_dir).docs_index_db.string());
  auto counted = conn ? conn->prepare("SELECT count(*) FROM chunk_embeddings") : Result<db::Statement>(Err::failed(""));
  vectors = 0;
  if (counted) {
    auto row = counted->step();
    if (row && *row) vectors = counted->column_int64(0);
  }
  return ms;
}

// The question of the retrieval benchmark over the index of `data_dir`, its question vector fixed.
std::vector<float> question_vector() {
  std::mt19937 rng(11);
  return random_unit_vector(rng);
}
constexpr std::string_view kQuestion = "khấu trừ thuế giá trị gia tăng";

// One question in this process, which has read nothing yet: prints its wall time, the bytes of the vectors, whether
// they came mapped from the snapshot file, the peak memory of the process and the passages' ids; then waits for any
// snapshot file being written, so that the next process finds it.
int first_question_child(const fs::path& data_dir) {
  FixedEmbedder model(question_vector());
  std::vector<std::string> ids;
  auto pools = std::make_shared<DocsIndexPools>();
  const double ms = bench::timed([&] {
    auto found = retrieve_local_context(data_dir, std::string(kQuestion), {}, 10, &model, pools.get());
    if (found) {
      for (const auto& c : *found) ids.push_back(c.chunk_id);
    }
  });
  const fs::path index = rag_workspace(data_dir).docs_index_db;
  auto pool = docs_index_pool(pools.get(), index);
  auto conn = (*pool)->acquire();
  auto count = count_stored_vectors(**conn);
  auto vectors = *stored_vectors(**conn, index, *count);
  long peak_kb = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "VmHWM: %ld kB", &peak_kb) == 1) break;
    }
    std::fclose(status);
  }
  fmt::print("{:.3f} {} {} {} {}\n", ms, vectors->bytes(), vectors->mapped() ? 1 : 0, peak_kb, fmt::join(ids, ","));
  std::fflush(stdout);
  wait_for_vector_file();
  return 0;
}

// One question in this process, end to end with its embedding by the model on disk: with `preloaded`, the model is
// first loaded in the background as the program loads it at start (embedding::preload_when_on_disk) and the question
// comes once that load is over; without, the question's embed_query loads it. Prints the question's wall time and
// the load's (0 without), then the passages' ids.
int first_question_with_model_child(const fs::path& data_dir, bool preloaded) {
  embedding::EmbeddingModel model(embedding::onnx_pipeline_factory(tiny_model_options()));
  double load_ms = 0;
  if (preloaded) {
    Runtime runtime(1, 2);
    const auto start = std::chrono::steady_clock::now();
    embedding::preload_when_on_disk(model, data_dir, runtime.blocking);
    while (!model.loaded_in_memory()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return 1;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  auto embedder = model_embedder(model, data_dir);
  std::vector<std::string> ids;
  auto pools = std::make_shared<DocsIndexPools>();
  bool ok = false;
  const double ms = bench::timed([&] {
    auto found = retrieve_local_context(data_dir, std::string(kQuestion), {}, 10, embedder.get(), pools.get());
    if (found) {
      ok = true;
      for (const auto& c : *found) ids.push_back(c.chunk_id);
    }
  });
  if (!ok) return 1;
  fmt::print("{:.3f} {:.3f} {}\n", ms, load_ms, fmt::join(ids, ","));
  std::fflush(stdout);
  return 0;
}

struct FirstQuestion {
  double ms = 0;
  size_t bytes = 0;
  bool mapped = false;
  long peak_kb = 0;
  std::string ids;
};

// The first question of a new process of this benchmark over the index of `data_dir`.
std::optional<FirstQuestion> first_question_in_new_process(const fs::path& data_dir) {
  const std::string command =
      fmt::format("'{}' first-question '{}'", fs::read_symlink("/proc/self/exe").string(), data_dir.string());
  std::FILE* child = ::popen(command.c_str(), "r");
  if (!child) return std::nullopt;
  char line[4096] = {};
  const bool got = std::fgets(line, sizeof line, child) != nullptr;
  if (::pclose(child) != 0 || !got) return std::nullopt;
  FirstQuestion q;
  int mapped = 0;
  char ids[4096] = {};
  if (std::sscanf(line, "%lf %zu %d %ld %4095s", &q.ms, &q.bytes, &mapped, &q.peak_kb, ids) < 4) return std::nullopt;
  q.mapped = mapped == 1;
  q.ids = ids;
  return q;
}

// The first question after start, each in a new process, in pairs: one that finds no snapshot file and reads the
// store (as every start did before; it leaves the file for the next), then one that maps that file.
void first_question_pairs(const fs::path& data_dir, int pairs) {
  const fs::path file = vector_file_path(rag_workspace(data_dir).docs_index_db);
  std::vector<double> read_ms, mapped_ms, ratio;
  FirstQuestion read, mapped;
  bool same = true, used_file = true;
  for (int i = 0; i < pairs; ++i) {
    std::error_code ec;
    fs::remove(file, ec);
    auto a = first_question_in_new_process(data_dir);
    auto b = first_question_in_new_process(data_dir);
    if (!a || !b) {
      fmt::print("first question after start: a process failed\n");
      return;
    }
    read = *a;
    mapped = *b;
    read_ms.push_back(a->ms);
    mapped_ms.push_back(b->ms);
    ratio.push_back(b->ms / a->ms);
    same = same && a->ids == b->ids;
    used_file = used_file && b->mapped && !a->mapped;
  }
  fmt::print(
      "retrieve_local_context: first question after start, 100000 chunks, a new process each time ({} pairs): "
      "median {:.1f} ms with the snapshot file (target < 100 ms) beside {:.1f} ms reading the store, ratio "
      "{:.2f} (passages {}, file {}); vectors {:.1f} MB mapped beside {:.1f} MB read (target <= 160 MB); peak "
      "memory of the process {:.1f} MB beside {:.1f} MB\n",
      pairs, bench::median(mapped_ms), bench::median(read_ms), bench::median(ratio), same ? "identical" : "DIFFER",
      used_file ? "used" : "NOT USED", mapped.bytes / 1e6, read.bytes / 1e6, mapped.peak_kb / 1e3, read.peak_kb / 1e3);
}

// The first question after start with its embedding by the real (tiny) model, each in a new process, in pairs whose
// order alternates: the model loaded in the background at start, beside the question loading it itself.
void first_question_with_model_pairs(const fs::path& data_dir, int pairs) {
  place_tiny_model(data_dir);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  auto run = [&](bool preloaded, double& load_ms, std::string& ids) -> std::optional<double> {
    const std::string command =
        fmt::format("'{}' first-question-model '{}' {}", self, data_dir.string(), preloaded ? "preloaded" : "cold");
    std::FILE* child = ::popen(command.c_str(), "r");
    if (!child) return std::nullopt;
    char line[4096] = {};
    const bool got = std::fgets(line, sizeof line, child) != nullptr;
    if (::pclose(child) != 0 || !got) return std::nullopt;
    double ms = 0;
    char found[4096] = {};
    if (std::sscanf(line, "%lf %lf %4095s", &ms, &load_ms, found) < 2) return std::nullopt;
    ids = found;
    return ms;
  };
  std::vector<double> warm, cold, loads, ratio;
  bool same = true;
  for (int i = 0; i < pairs; ++i) {
    double load = 0, unused = 0;
    std::string a_ids, b_ids;
    std::optional<double> a, b;
    if (i % 2 == 0) {
      a = run(true, load, a_ids);
      b = run(false, unused, b_ids);
    } else {
      b = run(false, unused, b_ids);
      a = run(true, load, a_ids);
    }
    if (!a || !b) {
      fmt::print("first question with the model: a process failed\n");
      return;
    }
    warm.push_back(*a);
    cold.push_back(*b);
    loads.push_back(load);
    ratio.push_back(*a / *b);
    same = same && a_ids == b_ids;
  }
  fmt::print(
      "retrieve_local_context: first question after start with its embedding (the 2 MB test model), 100000 chunks, "
      "a new process each time ({} pairs, alternating): median {:.1f} ms with the model loaded in the background at "
      "start (goal < 100 ms; that load took {:.1f} ms before the question) beside {:.1f} ms when the question loads "
      "it, ratio {:.2f} (passages {})\n",
      pairs, bench::median(warm), bench::median(loads), bench::median(cold), bench::median(ratio),
      same ? "identical" : "DIFFER");
}

// Imports: 1,000 documents of 10 KB, each run in a fresh workspace with the tiny model.
void import_runs(int runs) {
  std::vector<double> imports, import_cpu;
  int64_t vectors = 0;
  for (int run = 0; run < runs; ++run) {
    std::string run_pattern = (fs::temp_directory_path() / "sokara-assistant-import-XXXXXX").string();
    const fs::path run_dir = ::mkdtemp(run_pattern.data());
    double cpu = 0;
    imports.push_back(import_documents(run_dir, 1000, cpu, vectors));
    import_cpu.push_back(cpu);
    fs::remove_all(run_dir);
  }
  fmt::print(
      "import_local_document: 1000 text documents of 10 KB (copy, extract, chunk, index, {} vectors of the "
      "tiny model), {} runs: median {:.0f} ms (processor time of all threads {:.0f} ms; target < 20000 ms)\n",
      vectors, runs, bench::median(imports), bench::median(import_cpu));
}

}  // namespace

// With "import" (and optionally a number of runs, 5 by default) only the imports are measured.
int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "first-question") return first_question_child(argv[2]);
  if (argc > 3 && std::string_view(argv[1]) == "first-question-model") {
    return first_question_with_model_child(argv[2], std::string_view(argv[3]) == "preloaded");
  }
  if (argc > 1 && std::string_view(argv[1]) == "import") {
    import_runs(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
    return 0;
  }
  const bool retrieval_only = argc > 1 && std::string_view(argv[1]) == "retrieval";
  const std::string body = event_stream(retrieval_only ? 0 : size_t{100} << 20);
  for (size_t chunk : {size_t{16} << 10, size_t{1} << 10}) {
    std::vector<double> runs;
    size_t events = 0;
    for (int i = 0; i < 5; ++i) runs.push_back(sse_run(body, chunk, events));
    fmt::print("sse: {:.1f} MB in {} B chunks, {} events: median {:.1f} ms (target < 500 ms)\n",
               body.size() / 1048576.0, chunk, events, bench::median(runs));
  }

  std::string pattern = (fs::temp_directory_path() / "sokara-assistant-bench-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const SystemClock clock;
  if (!rag_context(dir, clock)) return 1;
  const RagWorkspace ws = rag_workspace(dir);
  fill_sessions(ws, 10'000);
  std::vector<double> listing, command;
  size_t listed = 0;
  for (int i = 0; i < 15; ++i) {
    listing.push_back(bench::timed([&] { listed = list_chat_sessions(ws)->size(); }));
    command.push_back(bench::timed([&] { (void)rag_list_chat_sessions(dir, clock); }));
  }
  fmt::print("list_chat_sessions: {} sessions: median {:.1f} ms (target < 50 ms)\n", listed, bench::median(listing));
  fmt::print("rag_list_chat_sessions (with the workspace preparation): median {:.1f} ms\n", bench::median(command));

  fill_index(ws, 100'000);
  first_question_pairs(dir, 7);
  first_question_with_model_pairs(dir, 7);
  auto model = std::make_shared<FixedEmbedder>(question_vector());
  const std::string question(kQuestion);
  auto pools = std::make_shared<DocsIndexPools>();  // the index kept open, as the application keeps it
  auto passages = [&] {
    std::vector<std::string> ids;
    auto found = retrieve_local_context(dir, question, {}, 10, model.get(), pools.get());
    for (const auto& c : *found) ids.push_back(c.chunk_id);
    return ids;
  };
  // The first question of this process maps the snapshot file the processes above left.
  std::vector<std::string> first_ids;
  const double first_ms = bench::timed([&] { first_ids = passages(); });
  std::vector<double> fused, fused_cpu, words_only;
  size_t found = 0;
  for (int i = 0; i < 15; ++i) {
    const double cpu_before = bench::thread_cpu_ms();
    fused.push_back(bench::timed([&] { found = passages().size(); }));
    fused_cpu.push_back(bench::thread_cpu_ms() - cpu_before);
    words_only.push_back(
        bench::timed([&] { (void)retrieve_local_context(dir, question, {}, 10, nullptr, pools.get()); }));
  }
  size_t vector_bytes = 0;
  {
    auto pool = docs_index_pool(pools.get(), ws.docs_index_db);
    auto conn = (*pool)->acquire();
    auto count = count_stored_vectors(**conn);
    vector_bytes = (*stored_vectors(**conn, ws.docs_index_db, *count))->bytes();
  }
  fmt::print(
      "retrieve_local_context: 100000 chunks, {} passages, full text + vectors fused: first question of the "
      "process {:.1f} ms (the snapshot file mapped), then median {:.1f} ms (processor time {:.1f} ms; target < 50 ms); "
      "full text only: median {:.1f} ms; vectors in memory {:.1f} MB (target <= 160 MB)\n",
      found, first_ms, bench::median(fused), bench::median(fused_cpu), bench::median(words_only), vector_bytes / 1e6);

  // A question after each import of one document, beside the same question after the vectors are read again from
  // the store (what every import cost before); the passages must be those of the reread.
  Runtime runtime(2, 2);
  EventBus events;
  SteadyPacer pacer;
  AssistantEnv env = offline_env(dir, events, runtime, clock, pacer, model, pools);
  std::vector<double> after_import, reread, ratio;
  bool same = true;
  for (int i = 0; i < 7; ++i) {
    documents::DocumentExtract extract;
    while (extract.text.size() < 10'000) extract.text += "hóa đơn giá trị gia tăng được khấu trừ. ";
    extract.parser = "plain";
    extract.confidence = 1.0;
    const fs::path stored = ws.files_dir / fmt::format("bench-{}.txt", i);
    fs::create_directories(ws.files_dir);
    std::FILE* f = std::fopen(stored.c_str(), "wb");
    std::fwrite(extract.text.data(), 1, extract.text.size(), f);
    std::fclose(f);
    if (!index_local_document(env, fmt::format("bench_doc_{}", i), "bench", stored, extract, "text/plain")) return 1;
    std::vector<std::string> kept, read_again;
    after_import.push_back(bench::timed([&] { kept = passages(); }));
    // The reread is from the store: the snapshot file the import asked for is written, then taken away.
    wait_for_vector_file();
    fs::remove(vector_file_path(ws.docs_index_db));
    stored_vectors_changed();
    reread.push_back(bench::timed([&] { read_again = passages(); }));
    ratio.push_back(after_import.back() / reread.back());
    if (same && kept != read_again) {
      fmt::print("after import {}: kept {}\n  read again {}\n", i, fmt::join(kept, " "), fmt::join(read_again, " "));
    }
    same = same && kept == read_again;
  }
  fmt::print(
      "retrieve_local_context after importing one document (7 pairs): median {:.1f} ms beside {:.1f} ms when "
      "every vector is read again, ratio {:.2f} (passages {})\n",
      bench::median(after_import), bench::median(reread), bench::median(ratio), same ? "identical" : "DIFFER");

  std::vector<double> delays;
  for (int i = 0; i < 15; ++i) delays.push_back(first_token_delay_ms(dir));
  fmt::print("first token: from the stand-in's write to the rag-stream event: median {:.2f} ms (target < 5 ms)\n",
             bench::median(delays));
  fs::remove_all(dir);

  if (!retrieval_only) import_runs(3);
  return 0;
}

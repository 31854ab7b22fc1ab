// The assistant's environment for tests: a fresh data folder, the stand-in backend, a fixed clock, a pacer whose
// pauses return at once, the document index kept open, the events sent (recorded in order), and helpers to read the
// chat store and to put rows into the document index.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "assistant/chat_store.h"
#include "assistant/embedder.h"
#include "assistant/env.h"
#include "assistant/stored_vectors.h"
#include "assistant/workspace.h"
#include "db/sqlite.h"
#include "support/backend_stand_in.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::assistant::testing {

using sokara::testing::BackendStandIn;
using sokara::testing::reply_of;
using sokara::testing::ScriptedReply;
using sokara::testing::sse_block;
using sokara::testing::sse_reply;
using sokara::testing::TempDir;

// An embedding model that gives fixed vectors: the question's vector, and per passage a vector chosen by a test.
class FixedEmbedder : public Embedder {
 public:
  bool on_disk = true;
  std::vector<float> query_vector;
  bool model_on_disk() const override { return on_disk; }
  Result<std::vector<float>> embed_query(std::string_view) override { return query_vector; }
  Result<std::vector<std::vector<float>>> embed_passages(const std::vector<std::string>& texts) override {
    return std::vector<std::vector<float>>(texts.size(), query_vector);
  }
};

struct SentEvent {
  std::string name;
  Json payload;
};

class AssistantFixture : public ::testing::Test {
 protected:
  AssistantFixture()
      : clock(std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours(5)),
        subscription(events.subscribe([this](const std::string& name, const std::string& payload) {
          std::lock_guard lock(mu);
          sent.push_back({name, Json::parse(payload)});
        })) {}

  // A snapshot file of the vectors still being written goes into this test's folder before it is removed.
  void TearDown() override { wait_for_vector_file(); }

  AssistantEnv env() {
    RagBackend b = rag_backend(backend.settings());
    b.call_limit = std::chrono::seconds(5);
    b.stream_limit = std::chrono::seconds(5);
    return AssistantEnv{.data_dir = dir.path(),
                        .backend = b,
                        .events = events,
                        .runtime = runtime,
                        .clock = clock,
                        .pacer = pacer,
                        .embedder = embedder,
                        .opener = nullptr,
                        .ocr = {},
                        .index_pools = index_pools};
  }

  RagWorkspace ws() const { return rag_workspace(dir.path()); }

  std::vector<SentEvent> events_named(const std::string& name) {
    std::lock_guard lock(mu);
    std::vector<SentEvent> out;
    for (const auto& e : sent)
      if (e.name == name) out.push_back(e);
    return out;
  }

  // The requests the backend received for `path`, their bodies parsed.
  std::vector<Json> bodies_to(const std::string& path) {
    std::vector<Json> out;
    for (const auto& r : backend.requests_to(path)) out.push_back(r.body.empty() ? Json() : Json::parse(r.body));
    return out;
  }

  // Runs SQL on the document index, creating it with its schema first.
  void index_sql(const std::string& sql) {
    ASSERT_OK(rag_context(dir.path(), clock));
    auto conn = db::Connection::open(ws().docs_index_db.string());
    ASSERT_OK(conn->exec_script(sql)) << conn->last_error();
  }

  // One chunk with its full-text row, and a vector when `vector` is not empty.
  void add_chunk(const std::string& doc, const std::string& chunk, const std::string& text,
                 const std::vector<float>& vector = {}, std::optional<int64_t> page = std::nullopt) {
    ASSERT_OK(rag_context(dir.path(), clock));
    auto conn = db::Connection::open(ws().docs_index_db.string());
    ASSERT_TRUE(conn->execute("INSERT INTO chunks (chunk_id, document_id, page, text) VALUES (?, ?, ?, ?)", chunk, doc,
                              page, text)
                    .ok());
    ASSERT_TRUE(
        conn->execute("INSERT INTO chunk_search (chunk_id, document_id, content) VALUES (?, ?, ?)", chunk, doc, text)
            .ok());
    if (!vector.empty()) {
      auto stmt = conn->prepare(
          "INSERT INTO chunk_embeddings (chunk_id, document_id, model, dim, embedding) VALUES (?, ?, ?, ?, ?)");
      std::string blob(reinterpret_cast<const char*>(vector.data()), vector.size() * sizeof(float));
      ASSERT_OK(stmt->bind_all(chunk, doc, "multilingual-e5-small", int64_t(vector.size())));
      ASSERT_OK(stmt->bind_blob(5, blob));
      ASSERT_OK(stmt->run());
    }
  }

  TempDir dir;
  BackendStandIn backend;
  FakeClock clock;
  FakePacer pacer;
  Runtime runtime{2, 2};
  EventBus events;
  std::shared_ptr<Embedder> embedder;
  // The document index kept open between the calls of a test, as the application keeps it.
  std::shared_ptr<DocsIndexPools> index_pools = std::make_shared<DocsIndexPools>();
  std::mutex mu;
  std::vector<SentEvent> sent;
  uint64_t subscription;
};

}  // namespace sokara::assistant::testing

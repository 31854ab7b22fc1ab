// The document assistant's performance targets: the event-stream reader over 100 MB of events, and the listing of
// 10,000 chat sessions (with two messages each).
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assistant/chat_commands.h"
#include "assistant/chat_store.h"
#include "assistant/sse_parser.h"
#include "assistant/workspace.h"
#include "bench_timing.h"
#include "db/sqlite.h"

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

}  // namespace

int main() {
  const std::string body = event_stream(size_t{100} << 20);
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
  fs::remove_all(dir);
  return 0;
}

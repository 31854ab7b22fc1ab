#include "assistant/workspace.h"

#include <array>
#include <set>
#include <string_view>
#include <system_error>

#include "core/fs.h"
#include "core/json.h"
#include "records/api_response.h"

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kChatSessionsTable =
    "CREATE TABLE IF NOT EXISTS sessions ("
    "id TEXT PRIMARY KEY, title TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
    "synced_at TEXT, server_session_id TEXT)";

constexpr std::string_view kChatMessagesTable =
    "CREATE TABLE IF NOT EXISTS messages ("
    "id TEXT PRIMARY KEY, session_id TEXT NOT NULL, role TEXT NOT NULL, content TEXT NOT NULL, sources_json TEXT, "
    "confidence REAL, intent TEXT, attached_doc_ids_json TEXT, reasoning_summary TEXT, "
    "used_web_fallback INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, synced_at TEXT, server_message_id TEXT)";

// The messages of one session are found (listed, counted, deleted) through this index instead of a scan of all.
constexpr std::string_view kMessagesBySession =
    "CREATE INDEX IF NOT EXISTS messages_by_session ON messages (session_id, created_at)";

// Columns added to `messages` after its first version, in the order they were added.
struct AddedColumn {
  const char* name;
  const char* type;
};
constexpr std::array<AddedColumn, 5> kAddedMessageColumns{{{"attached_doc_ids_json", "TEXT"},
                                                           {"reasoning_summary", "TEXT"},
                                                           {"citations_json", "TEXT"},
                                                           {"guard_passed", "INTEGER"},
                                                           {"as_of_date", "TEXT"}}};

constexpr std::array<std::string_view, 5> kDocsIndexTables{
    "CREATE TABLE IF NOT EXISTS documents ("
    "document_id TEXT PRIMARY KEY, title TEXT, local_path TEXT, mime_type TEXT, file_hash TEXT NOT NULL, "
    "parser TEXT, parser_version TEXT, ocr_model TEXT, processing_version INTEGER, avg_confidence REAL, "
    "updated_at TEXT)",
    "CREATE TABLE IF NOT EXISTS chunks ("
    "chunk_id TEXT PRIMARY KEY, document_id TEXT NOT NULL, page INTEGER, text TEXT NOT NULL, confidence REAL)",
    // A document's chunks are found by its id when it is indexed again, removed or listed.
    "CREATE INDEX IF NOT EXISTS chunks_by_document ON chunks (document_id)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS chunk_search USING fts5("
    "chunk_id UNINDEXED, document_id UNINDEXED, content, tokenize = 'unicode61')",
    "CREATE TABLE IF NOT EXISTS chunk_embeddings ("
    "chunk_id TEXT PRIMARY KEY, document_id TEXT NOT NULL, model TEXT NOT NULL, dim INTEGER NOT NULL, "
    "embedding BLOB NOT NULL)",
};

Status make_folder(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return Err{ec.message()};
  return {};
}

// The column names of `table` as the store has them now.
Result<std::set<std::string>> column_names(db::Connection& conn, std::string_view table) {
  auto stmt = conn.prepare("SELECT name FROM pragma_table_info(?)");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind(1, table); !st) return st.err();
  std::set<std::string> names;
  for (;;) {
    auto more = stmt->step();
    if (!more) return more.err();
    if (!*more) break;
    names.insert(stmt->column_text(0));
  }
  return names;
}

// Opens the store at `path`, applies `schema` and closes it again.
template <class Schema>
Status prepare_store(const fs::path& path, Schema schema) {
  auto pool = open_rag_sqlite(path);
  if (!pool) return pool.err();
  return schema(**pool);
}

}  // namespace

RagWorkspace rag_workspace(const fs::path& data_dir) {
  const fs::path root = data_dir / "rag-workspace";
  return RagWorkspace{.root = root,
                      .meta_json = root / "meta.json",
                      .chat_db = root / "db" / "chat.sqlite",
                      .docs_index_db = root / "db" / "docs_index.sqlite",
                      .inbox_dir = root / "docs" / "inbox",
                      .files_dir = root / "docs" / "files",
                      .extracted_dir = root / "docs" / "extracted",
                      .cache_dir = root / "cache"};
}

std::string rag_time_text(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto day_start = floor<days>(at);
  const year_month_day ymd{day_start};
  const hh_mm_ss<nanoseconds> time{duration_cast<nanoseconds>(at - day_start)};
  return records::datetime_text(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                                static_cast<unsigned>(time.hours().count()),
                                static_cast<unsigned>(time.minutes().count()),
                                static_cast<unsigned>(time.seconds().count()),
                                static_cast<unsigned>(time.subseconds().count())) +
         "+00:00";
}

Result<std::shared_ptr<db::Pool>> open_rag_sqlite(const fs::path& path) {
  if (path.has_parent_path()) {
    if (auto st = make_folder(path.parent_path()); !st) return st.err();
  }
  db::PoolOptions options;
  options.max_connections = 2;
  return db::Pool::open(path.string(), options);
}

Status chat_store_schema(db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  for (std::string_view sql : {kChatSessionsTable, kChatMessagesTable, kMessagesBySession}) {
    if (auto st = (*conn)->exec_script(sql); !st) return st;
  }
  // A store made before a column existed gains it here; a failing addition is not an error of the preparation.
  auto present = column_names(**conn, "messages");
  for (const AddedColumn& column : kAddedMessageColumns) {
    if (present && present->count(column.name)) continue;
    (void)(*conn)->exec_script(std::string("ALTER TABLE messages ADD COLUMN ") + column.name + " " + column.type);
  }
  return {};
}

Status rag_local_schema(db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  for (std::string_view sql : kDocsIndexTables) {
    if (auto st = (*conn)->exec_script(sql); !st) return st;
  }
  return {};
}

Result<RagWorkspace> init_rag_workspace(const fs::path& data_dir, const Clock& clock) {
  RagWorkspace ws = rag_workspace(data_dir);
  for (const fs::path* folder :
       {&ws.root, &ws.chat_db, &ws.inbox_dir, &ws.files_dir, &ws.extracted_dir, &ws.cache_dir}) {
    if (auto st = make_folder(folder == &ws.chat_db ? ws.chat_db.parent_path() : *folder); !st) return st.err();
  }
  std::error_code ec;
  (void)fs::status(ws.meta_json, ec);
  if (ec) {
    const Json meta = {{"app_id", "sokara-rag"},
                       {"created_at", rag_now_text(clock)},
                       {"local_docs_root", "docs/files"},
                       {"privacy_mode_default", "private_mask"}};
    if (auto st = write_file_atomic(ws.meta_json, write_json_pretty(meta)); !st) return st.err();
  }
  if (auto st = prepare_store(ws.chat_db, chat_store_schema); !st) return st.err();
  if (auto st = prepare_store(ws.docs_index_db, rag_local_schema); !st) return st.err();
  return ws;
}

Status rag_context(const fs::path& data_dir, const Clock& clock) {
  auto ws = init_rag_workspace(data_dir, clock);
  if (!ws) return ws.err();
  return {};
}

}  // namespace sokara::assistant

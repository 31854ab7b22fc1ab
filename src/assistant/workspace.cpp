#include "assistant/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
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
constexpr std::array<AddedColumn, 6> kAddedMessageColumns{{{"attached_doc_ids_json", "TEXT"},
                                                           {"reasoning_summary", "TEXT"},
                                                           {"citations_json", "TEXT"},
                                                           {"guard_passed", "INTEGER"},
                                                           {"as_of_date", "TEXT"},
                                                           {"unanswered", "INTEGER"}}};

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

// The write counter of `chunk_embeddings` and its three triggers, made in one transaction whenever one of them is
// missing; the counter moves on when they are made, so a copy taken before can never match the store again.
constexpr std::array<std::string_view, 4> kVectorGenerationObjects{
    "chunk_embeddings_generation", "chunk_embeddings_counted_insert", "chunk_embeddings_counted_update",
    "chunk_embeddings_counted_delete"};
constexpr std::array<std::string_view, 5> kVectorGenerationSchema{
    "CREATE TABLE IF NOT EXISTS chunk_embeddings_generation ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), generation INTEGER NOT NULL)",
    "INSERT INTO chunk_embeddings_generation (id, generation) VALUES (1, 1) "
    "ON CONFLICT (id) DO UPDATE SET generation = generation + 1",
    "CREATE TRIGGER IF NOT EXISTS chunk_embeddings_counted_insert AFTER INSERT ON chunk_embeddings BEGIN "
    "UPDATE chunk_embeddings_generation SET generation = generation + 1 WHERE id = 1; END",
    "CREATE TRIGGER IF NOT EXISTS chunk_embeddings_counted_update AFTER UPDATE ON chunk_embeddings BEGIN "
    "UPDATE chunk_embeddings_generation SET generation = generation + 1 WHERE id = 1; END",
    "CREATE TRIGGER IF NOT EXISTS chunk_embeddings_counted_delete AFTER DELETE ON chunk_embeddings BEGIN "
    "UPDATE chunk_embeddings_generation SET generation = generation + 1 WHERE id = 1; END",
};

// Whether every object of the counter is in the store; asked first so that a store that has them (every one but
// the first time) takes no write lock here.
Result<bool> has_vector_generation(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT COUNT(*) FROM sqlite_schema WHERE name IN (?, ?, ?, ?)");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(kVectorGenerationObjects[0], kVectorGenerationObjects[1], kVectorGenerationObjects[2],
                               kVectorGenerationObjects[3]);
      !st) {
    return st.err();
  }
  auto row = stmt->step();
  if (!row) return row.err();
  return *row && stmt->column_int64(0) == static_cast<int64_t>(kVectorGenerationObjects.size());
}

void add_vector_generation(db::Connection& conn) {
  auto present = has_vector_generation(conn);
  if (!present || *present) return;
  auto tx = db::Transaction::begin(conn, db::Transaction::Mode::immediate);
  if (!tx) return;
  for (std::string_view sql : kVectorGenerationSchema) {
    if (!conn.exec_script(sql)) return;  // rolled back: the store stays as it was
  }
  (void)tx->commit();
}

Status make_folder(const fs::path& path) { return create_private_folders(path); }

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

std::optional<StoreIdentity> store_identity(const fs::path& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE | STATX_BTIME, &st) != 0) {
    return std::nullopt;
  }
  if (!S_ISREG(st.stx_mode) || !(st.stx_mask & STATX_BTIME)) return std::nullopt;
  return StoreIdentity{(uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor, st.stx_ino, st.stx_btime.tv_sec,
                       st.stx_btime.tv_nsec};
}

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
  return records::datetime_text(
             int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), static_cast<unsigned>(time.hours().count()),
             static_cast<unsigned>(time.minutes().count()), static_cast<unsigned>(time.seconds().count()),
             static_cast<unsigned>(time.subseconds().count())) +
         "+00:00";
}

Result<std::shared_ptr<db::Pool>> open_rag_sqlite(const fs::path& path, bool sync_every_commit) {
  if (path.has_parent_path()) {
    if (auto st = make_folder(path.parent_path()); !st) return st.err();
  }
  db::PoolOptions options;
  options.max_connections = 2;
  options.sync_every_commit = sync_every_commit;
  return db::Pool::open(path.string(), options);
}

Result<std::shared_ptr<db::Pool>> DocsIndexPools::pool(const fs::path& path) {
  const std::string key = path.string();
  std::lock_guard lock(mu_);
  auto it = pools_.find(key);
  if (it != pools_.end()) {
    if (store_identity(path) == it->second.identity) return it->second.pool;
    pools_.erase(it);
  }
  auto opened = open_rag_sqlite(path, true);
  if (!opened) return opened.err();
  // Kept only when the file can be told apart from one put in its place later; otherwise every use opens its own.
  if (auto identity = store_identity(path)) pools_[key] = Open{*identity, *opened};
  return opened;
}

Result<std::shared_ptr<db::Pool>> docs_index_pool(DocsIndexPools* pools, const fs::path& path) {
  if (pools) return pools->pool(path);
  return open_rag_sqlite(path, true);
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
  // A counter that cannot be added is not an error of the preparation: readers then do without it.
  add_vector_generation(**conn);
  return {};
}

std::optional<int64_t> read_vector_generation(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT generation FROM chunk_embeddings_generation WHERE id = 1");
  if (!stmt) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row || stmt->column_type(0) != db::ColumnType::integer) return std::nullopt;
  return stmt->column_int64(0);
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

namespace {

// The workspace as a successful preparation left it: both stores' identities. Every folder and meta.json must
// still be there too.
struct PreparedWorkspace {
  StoreIdentity chat;
  StoreIdentity docs_index;
  bool operator==(const PreparedWorkspace&) const = default;
};

std::optional<PreparedWorkspace> prepared_state(const RagWorkspace& ws) {
  for (const fs::path* folder : {&ws.root, &ws.inbox_dir, &ws.files_dir, &ws.extracted_dir, &ws.cache_dir}) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(*folder, ec))) return std::nullopt;
  }
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(ws.meta_json, ec))) return std::nullopt;
  auto chat = store_identity(ws.chat_db);
  auto docs_index = store_identity(ws.docs_index_db);
  if (!chat || !docs_index) return std::nullopt;
  return PreparedWorkspace{*chat, *docs_index};
}

// Workspaces prepared by this process, by root folder.
std::mutex g_prepared_mu;
std::map<std::string, PreparedWorkspace> g_prepared;

}  // namespace

Status rag_context(const fs::path& data_dir, const Clock& clock) {
  const RagWorkspace layout = rag_workspace(data_dir);
  const std::optional<PreparedWorkspace> now = prepared_state(layout);
  {
    std::lock_guard lock(g_prepared_mu);
    auto it = g_prepared.find(layout.root.string());
    if (now && it != g_prepared.end() && it->second == *now) return {};
  }
  auto ws = init_rag_workspace(data_dir, clock);
  if (!ws) return ws.err();
  // Remembered only as the preparation left it: anything gone or replaced since makes the next call prepare again.
  if (auto after = prepared_state(*ws)) {
    std::lock_guard lock(g_prepared_mu);
    g_prepared[layout.root.string()] = *after;
  }
  return {};
}

}  // namespace sokara::assistant

// The document assistant's workspace under the data folder: its layout, the description file written once, the two
// local stores (chat store and document index) with their schemas, the preparation every workspace command runs
// first, and the document index kept open for the process. The chat store is opened by each operation that needs it
// and closed again.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::assistant {

// The absolute paths of the workspace, computed from the data folder alone without touching the disk.
struct RagWorkspace {
  std::filesystem::path root;           // <data_dir>/rag-workspace
  std::filesystem::path meta_json;      // root/meta.json
  std::filesystem::path chat_db;        // root/db/chat.sqlite
  std::filesystem::path docs_index_db;  // root/db/docs_index.sqlite
  std::filesystem::path inbox_dir;      // root/docs/inbox
  std::filesystem::path files_dir;      // root/docs/files: stored copies of imported documents
  std::filesystem::path extracted_dir;  // root/docs/extracted: Markdown extracts
  std::filesystem::path cache_dir;      // root/cache
};

RagWorkspace rag_workspace(const std::filesystem::path& data_dir);

// The time texts of the workspace: UTC as "YYYY-MM-DDTHH:MM:SS", a fraction of 3, 6 or 9 digits (the fewest that
// show it exactly, none when zero), then "+00:00". Compared byte by byte, such texts sort by time.
std::string rag_time_text(std::chrono::system_clock::time_point at);
inline std::string rag_now_text(const Clock& clock) { return rag_time_text(clock.now()); }

// Opens the store file at `path` (created with its folder when missing) as a new pool of at most 2 connections that
// belongs to the caller, whose commits are on disk before they return when `sync_every_commit`; the error is the file
// system's or SQLite's text.
Result<std::shared_ptr<db::Pool>> open_rag_sqlite(const std::filesystem::path& path, bool sync_every_commit = false);

// The identity of a store file: a file put in its place later (an older copy, say) is another file, with another
// inode or birth time, even when the old inode number is reused.
struct StoreIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t born_s = 0;
  uint32_t born_ns = 0;
  bool operator==(const StoreIdentity&) const = default;
};

// The identity of the regular file at `path` (links are not followed); none when it is missing, is not a regular
// file, or the file system gives no birth time.
std::optional<StoreIdentity> store_identity(const std::filesystem::path& path);

// The document index of each workspace, kept open while the process works on it: one pool per index file, shared by
// importing, reindexing, removing, resolving and retrieving, so that writing a document costs its own transaction
// and not also opening the store and folding its log back into it on every close. Every commit of these pools is on
// disk before it returns (synchronous=FULL): a document reported as indexed survives a crash or a power cut. The
// AppState keeps one of these (SubsystemStates); the pools close with it, when the process ends.
class DocsIndexPools {
 public:
  // The pool of the index at `path`, opened (the file created with its folder when missing) on first use. A file
  // removed or put in its place since the pool was opened is another store: the old pool is let go (it closes once
  // its connections come back) and a new one opened on the file there now.
  Result<std::shared_ptr<db::Pool>> pool(const std::filesystem::path& path);

 private:
  struct Open {
    StoreIdentity identity;
    std::shared_ptr<db::Pool> pool;
  };
  std::mutex mu_;
  std::map<std::string, Open> pools_;
};

// The pool of the document index at `path`: the kept one from `pools`, or, without them, a new pool that belongs to
// the caller and closes when it lets go. The error is the file system's or SQLite's text.
Result<std::shared_ptr<db::Pool>> docs_index_pool(DocsIndexPools* pools, const std::filesystem::path& path);

// The chat store schema: tables `sessions` and `messages` when missing, then the columns that later versions added
// to `messages` (a store made before them gains them at the end of the table). Every statement may be repeated.
Status chat_store_schema(db::Pool& pool);

// The document index schema: `documents`, `chunks` (with an index by document), the full-text table `chunk_search`
// and `chunk_embeddings`, each only when missing; then the write counter of the vectors (see
// read_vector_generation). Every statement may be repeated.
Status rag_local_schema(db::Pool& pool);

// Every insert, update or delete of a row of `chunk_embeddings` adds one to a counter kept in the index itself (the
// table `chunk_embeddings_generation`, one row, kept by triggers), whatever program or connection writes, so that a
// reader can tell that the vectors are those it saw before by comparing one number. A store made before the counter
// gains it (with its triggers) the first time rag_local_schema opens it; the counter also moves whenever a trigger is
// put back, so that writes made while one was missing are never taken for none. A store where the counter cannot be
// added (one opened read-only, say) works as before, without it.
// The counter as the store holds it now; none when the store has none or it cannot be read.
std::optional<int64_t> read_vector_generation(db::Connection& conn);

// Creates what is missing of the workspace: its folders, meta.json (written only when there is none, never read),
// and both stores with their schemas. The error is the underlying text, unchanged; what was made before stays.
Result<RagWorkspace> init_rag_workspace(const std::filesystem::path& data_dir, const Clock& clock);

// The preparation every workspace command runs before its own work: init_rag_workspace, giving only its error text.
// Once it succeeded in this process, it is skipped while every folder and meta.json are still there and both
// stores are still the files it left (same inode and birth time); anything missing or replaced prepares again.
Status rag_context(const std::filesystem::path& data_dir, const Clock& clock);

}  // namespace sokara::assistant

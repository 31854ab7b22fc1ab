// The document assistant's workspace under the data folder: its layout, the description file written once, the two
// local stores (chat store and document index) with their schemas, and the preparation every workspace command runs
// first. Nothing of the workspace stays open between commands: each operation opens the store it needs and closes it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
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
// belongs to the caller; the error is the file system's or SQLite's text.
Result<std::shared_ptr<db::Pool>> open_rag_sqlite(const std::filesystem::path& path);

// The chat store schema: tables `sessions` and `messages` when missing, then the columns that later versions added
// to `messages` (a store made before them gains them at the end of the table). Every statement may be repeated.
Status chat_store_schema(db::Pool& pool);

// The document index schema: `documents`, `chunks` (with an index by document), the full-text table `chunk_search`
// and `chunk_embeddings`, each only when missing.
Status rag_local_schema(db::Pool& pool);

// Creates what is missing of the workspace: its folders, meta.json (written only when there is none, never read),
// and both stores with their schemas. The error is the underlying text, unchanged; what was made before stays.
Result<RagWorkspace> init_rag_workspace(const std::filesystem::path& data_dir, const Clock& clock);

// The preparation every workspace command runs before its own work: init_rag_workspace, giving only its error text.
Status rag_context(const std::filesystem::path& data_dir, const Clock& clock);

}  // namespace sokara::assistant
